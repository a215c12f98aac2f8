#include "setup/packages/SolverGreedyPlan.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "setup/packages/SolverFeasibility.h"

namespace TrmSetup
{

namespace
{

constexpr unsigned maxDepth = 4096;
constexpr int maxHintRounds = 8;

} // namespace

void SolverGreedyPlan::reset()
{
    m_states.unload();
    std::fill(m_busy.begin(), m_busy.end(), Busy::idle);
    m_busyLog.clear();
}

void SolverGreedyPlan::setBusy(std::uint32_t c, Busy flag)
{
    if (m_busy[c] == flag)
        return;
    m_busyLog.push_back(BusyEdit{c, m_busy[c]});
    m_busy[c] = flag;
}

SolverGreedyPlan::Mark SolverGreedyPlan::markOf(const std::vector<SolverStep>& steps) const
{
    return Mark{m_states.mark(), steps.size(), m_busyLog.size()};
}

void SolverGreedyPlan::undoTo(const Mark& mark, std::vector<SolverStep>& steps)
{
    m_states.undoTo(mark.states);
    steps.resize(mark.steps);
    for (std::size_t i = m_busyLog.size(); i > mark.busy; --i)
        m_busy[m_busyLog[i - 1].c] = m_busyLog[i - 1].flag;
    m_busyLog.resize(mark.busy);
}

bool SolverGreedyPlan::plan(ISolverSource_t& source, SolverAction action, std::vector<SolverStep>& steps)
{
    m_impossible = false;
    m_busy.assign(m_index.size(), Busy::idle);
    m_hints.assign(m_index.groupCount(), -1);
    m_tried.clear();
    m_triedFlag.assign(m_index.size(), false);
    m_limit = 1000 + 8 * static_cast<std::uint64_t>(m_index.size());
    const SolverIndex::Span target = m_index.targetMatches();
    if (action != SolverAction::install)
    {
        m_work = 0;
        bool ok = true;
        for (std::uint32_t k = target.begin; k < target.end && ok; ++k)
            ok = remove(m_index.matchAt(k), steps, 0);
        return ok && isGoal(action, steps);
    }
    // A try that fails, or whose plan takes a package in and out again, shows which version of a name the
    // packages it began need: tries again with those first, while they teach something new.
    Best best;
    bestGoal(source, steps, best);
    m_impossible = best.candidate < 0 && SolverFeasibility(m_index, m_states).targetImpossible();
    if (m_impossible)
        return false; // no try can succeed
    for (int round = 0; (best.candidate < 0 || best.detour) && round < maxHintRounds && learnHints(); ++round)
        bestGoal(source, steps, best);
    steps.clear();
    if (best.candidate >= 0)
    {
        m_hints = best.hints;
        m_work = 0;
        return installGoal(static_cast<std::uint32_t>(best.candidate), source, steps);
    }
    // The first choices led nowhere: the candidates of every requirement in turn, for each target match.
    m_limit = choiceWork(m_index.size());
    for (std::uint32_t k = target.begin; k < target.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        m_work = 0;
        steps.clear();
        if (!m_states.member(y) && installWithChoices(y, source, steps) && bringBackRequired(source, steps) &&
            isGoal(SolverAction::install, steps))
        {
            restore(source, steps);
            return true;
        }
        reset();
    }
    steps.clear();
    return false;
}

// Each candidate of the target in turn, with the first choices, against the best so far: the best goal
// score wins, then the plan that takes fewer installed packages away, then the shorter plan, then the
// earlier.
void SolverGreedyPlan::bestGoal(ISolverSource_t& source, std::vector<SolverStep>& steps, Best& best)
{
    const SolverIndex::Span target = m_index.targetMatches();
    m_work = 0;
    for (std::uint32_t k = target.begin; k < target.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        if (m_states.member(y))
            continue;
        steps.clear();
        if (installGoal(y, source, steps))
        {
            const std::int64_t score = m_states.score();
            const std::uint32_t removed = m_states.removedNames();
            if (best.candidate < 0 || score < best.score || (score == best.score && removed < best.removed) ||
                (score == best.score && removed == best.removed && steps.size() < best.steps))
            {
                best.score = score;
                best.removed = removed;
                best.steps = steps.size();
                best.candidate = y;
                best.detour = std::any_of(steps.begin(), steps.end(),
                                          [this](const SolverStep& step) {
                                              return step.kind == SolverAction::install &&
                                                     !m_states.member(step.candidate);
                                          });
                best.hints = m_hints;
            }
        }
        reset();
    }
}

bool SolverGreedyPlan::installGoal(std::uint32_t y, ISolverSource_t& source, std::vector<SolverStep>& steps)
{
    if (!install(y, source, steps, 0) || !bringBackRequired(source, steps) ||
        !isGoal(SolverAction::install, steps))
        return false;
    restore(source, steps);
    return true;
}

// Every required name the plan took away comes back, each in the version the first try prefers that can;
// false when one cannot. The target stays: a way back that would take it away fails where it would.
bool SolverGreedyPlan::bringBackRequired(ISolverSource_t& source, std::vector<SolverStep>& steps)
{
    std::vector<std::uint32_t> kept;
    const SolverIndex::Span target = m_index.targetMatches();
    for (std::uint32_t k = target.begin; k < target.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        if (m_states.member(y) && m_busy[y] == Busy::idle)
        {
            kept.push_back(y);
            setBusy(y, Busy::installing);
        }
    }
    // One coming back may take another away again (a downgrade goes with its dependents): rounds while
    // fewer are missing after each.
    std::size_t missing = SIZE_MAX;
    bool back = true;
    for (;;)
    {
        const std::size_t before = missing;
        missing = 0;
        back = true;
        for (std::size_t i = 0; i < m_index.requiredGroups().size() && back; ++i)
        {
            const std::int32_t g = m_index.requiredGroups()[i];
            const bool present = g >= 0 && holdsVersionOf(static_cast<std::uint32_t>(g));
            missing += present ? 0 : 1;
            back = present || (g >= 0 && bringBack(static_cast<std::uint32_t>(g), source, steps));
        }
        if (!back || missing == 0 || missing >= before)
            break;
    }
    for (std::uint32_t y : kept)
        setBusy(y, Busy::idle);
    return back && missing == 0;
}

bool SolverGreedyPlan::holdsVersionOf(std::uint32_t g) const
{
    const SolverIndex::Span versions = m_index.group(g);
    for (std::uint32_t i = versions.begin; i < versions.end; ++i)
    {
        if (m_states.member(i))
            return true;
    }
    return false;
}

// One version of name g comes back: with the first choices, else with the next candidate of each
// requirement in turn; a version whose way back keeps every required name that is present first, else the
// first that comes back at all (the next round brings back what it took away).
bool SolverGreedyPlan::bringBack(std::uint32_t g, ISolverSource_t& source, std::vector<SolverStep>& steps)
{
    std::vector<std::uint32_t> present;
    for (std::int32_t h : m_index.requiredGroups())
    {
        if (h >= 0 && holdsVersionOf(static_cast<std::uint32_t>(h)))
            present.push_back(static_cast<std::uint32_t>(h));
    }
    const auto keepsPresent = [&]
    {
        return std::all_of(present.begin(), present.end(),
                           [this](std::uint32_t h) { return holdsVersionOf(h); });
    };
    std::int64_t fallback = -1;
    for (std::uint32_t v : candidatesFor(-1, m_index.group(g)))
    {
        for (int how = 0; how < 2; ++how)
        {
            const Mark mark = markOf(steps);
            const bool in = how == 0 ? install(v, source, steps, 0) : installWithChoices(v, source, steps);
            if (in && m_states.holdsAny(m_index.targetMatches()))
            {
                if (keepsPresent())
                    return true;
                fallback = fallback < 0 ? 2 * static_cast<std::int64_t>(v) + how : fallback;
            }
            undoTo(mark, steps);
        }
    }
    if (fallback < 0)
        return false;
    const auto v = static_cast<std::uint32_t>(fallback / 2);
    return fallback % 2 == 0 ? install(v, source, steps, 0) : installWithChoices(v, source, steps);
}

// Fewer installed packages taken away: each installed name the plan took away comes back, at the end, in
// the first version (in the first try's order) whose way back keeps the plan a goal, does not lower its
// score, takes fewer names away in all and brings back nothing that a present package replaces. Each name
// gets one work limit for all its versions.
void SolverGreedyPlan::restore(ISolverSource_t& source, std::vector<SolverStep>& steps)
{
    std::int64_t score = m_states.score();
    std::uint32_t removed = m_states.removedNames();
    // One coming back may let another come back: rounds while one does.
    for (std::uint32_t before = removed + 1; removed != 0 && removed < before;)
    {
        before = removed;
        for (std::uint32_t g = 0; g < m_index.groupCount() && removed != 0; ++g)
        {
            if (!m_states.takenAway(g))
                continue;
            const SolverIndex::Span versions = m_index.group(g);
            m_work = 0;
            for (std::uint32_t v : candidatesFor(-1, versions))
            {
                const Mark mark = markOf(steps);
                if (install(v, source, steps, 0) && isGoal(SolverAction::install, steps) &&
                    m_states.score() <= score && m_states.removedNames() < removed &&
                    !m_states.holdsReplaced())
                {
                    removed = m_states.removedNames();
                    score = m_states.score();
                    break;
                }
                undoTo(mark, steps);
            }
        }
    }
}

bool SolverGreedyPlan::remove(std::uint32_t c, std::vector<SolverStep>& steps, unsigned depth)
{
    if (!m_states.member(c))
        return true;
    if (m_busy[c] == Busy::installing || depth > maxDepth || ++m_work > m_limit)
        return false;
    setBusy(c, Busy::removing);
    const SolverIndex::Span by = m_index.cand(c).requiredBy;
    for (std::uint32_t k = by.begin; k < by.end; ++k)
    {
        const std::uint32_t d = m_index.requiredByAt(k);
        if (m_states.member(d) && m_busy[d] != Busy::removing && !remove(d, steps, depth + 1))
            return false;
    }
    setBusy(c, Busy::idle);
    m_states.setMember(c, false);
    steps.push_back(SolverStep{SolverAction::uninstall, c});
    return true;
}

bool SolverGreedyPlan::removeDependents(std::uint32_t c, std::vector<SolverStep>& steps, unsigned depth)
{
    const SolverIndex::Span by = m_index.cand(c).requiredBy;
    for (std::uint32_t k = by.begin; k < by.end; ++k)
    {
        const std::uint32_t d = m_index.requiredByAt(k);
        if (m_states.member(d) && !remove(d, steps, depth + 1))
            return false;
    }
    return true;
}

bool SolverGreedyPlan::install(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps,
                               unsigned depth)
{
    if (m_states.member(c))
        return true;
    // In progress: a dependency cycle, which no order installs.
    if (m_busy[c] != Busy::idle || depth > maxDepth || ++m_work > m_limit)
        return false;
    return clearWay(c, source, steps, depth) && installRequirements(c, source, steps, depth) &&
           putIn(c, steps);
}

// c goes in as a step of its own, unless a requirement that came back to its name in another version put
// that version in: both cannot stay, and taking it away again would break what needs it.
bool SolverGreedyPlan::putIn(std::uint32_t c, std::vector<SolverStep>& steps)
{
    const SolverIndex::Span g = m_index.versionsOf(c);
    for (std::uint32_t i = g.begin; i < g.end; ++i)
    {
        if (i != c && m_states.member(i))
            return false;
    }
    setBusy(c, Busy::idle);
    m_states.setMember(c, true);
    steps.push_back(SolverStep{SolverAction::install, c});
    return true;
}

// Removes what stands in c's way: newer versions, conflicts, older versions a dependent pins and what c
// replaces; the older versions and the replaced packages go inside c's own step.
bool SolverGreedyPlan::clearWay(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps,
                                unsigned depth)
{
    const SolverIndex::Span g = m_index.versionsOf(c);
    for (std::uint32_t i = c + 1; i < g.end; ++i)
    {
        if (m_states.member(i) && !remove(i, steps, depth + 1))
            return false;
    }
    const SolverIndex::Span conflicts = m_index.cand(c).conflicts;
    for (std::uint32_t k = conflicts.begin; k < conflicts.end; ++k)
    {
        const std::uint32_t y = m_index.conflictAt(k);
        if (m_busy[y] == Busy::installing || (m_states.member(y) && !remove(y, steps, depth + 1)))
            return false;
    }
    for (std::uint32_t o = g.begin; o < c; ++o)
    {
        if (!m_states.member(o))
            continue;
        const SolverIndex::Span by = m_index.cand(o).requiredBy;
        for (std::uint32_t k = by.begin; k < by.end; ++k)
        {
            const std::uint32_t d = m_index.requiredByAt(k);
            if (m_states.member(d) && m_index.needsOlderOnly(d, o, c) && !remove(d, steps, depth + 1))
                return false;
        }
        if (m_busy[o] != Busy::idle)
            return false;
        m_states.setMember(o, false);
    }
    m_index.loadReplaces(c, source);
    for (std::int32_t r = m_index.cand(c).replBegin; r < m_index.cand(c).replEnd; ++r)
    {
        const SolverIndex::Span m = m_index.replaceMatches(r);
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t victim = m_index.matchAt(k);
            if (!m_states.member(victim))
                continue;
            if (m_busy[victim] != Busy::idle || !removeDependents(victim, steps, depth))
                return false;
            m_states.setMember(victim, false);
        }
    }
    return true;
}

// Requirements in list order; a later install may take away what met an earlier one (an older version
// that replaces a newer one goes with its dependents), so they are checked again a few times.
bool SolverGreedyPlan::installRequirements(std::uint32_t c, ISolverSource_t& source,
                                           std::vector<SolverStep>& steps, unsigned depth)
{
    setBusy(c, Busy::installing);
    tried(c);
    const SolverIndex::Span reqs = m_index.cand(c).reqs;
    bool allMet = false;
    for (int round = 0; round < 4 && !allMet; ++round)
    {
        allMet = true;
        for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
        {
            const SolverIndex::Span m = m_index.reqMatches(r);
            if (m_states.holdsAny(m))
                continue;
            allMet = false;
            const std::int64_t best = chooseCandidate(c, m);
            if (best < 0 || !install(static_cast<std::uint32_t>(best), source, steps, depth + 1))
                return false;
        }
    }
    return true;
}

std::int64_t SolverGreedyPlan::chooseCandidate(std::uint32_t c, SolverIndex::Span m) const
{
    // The candidate the search would try first, the best install score, then the first in set order, among
    // those of the best rank; never one that the package replaces (it would be gone again once the package
    // is in), nor one in progress (it waits for this package).
    const auto present = [this](std::uint32_t i) { return m_states.member(i); };
    std::pair<int, std::int64_t> best{INT_MAX, 0};
    std::int64_t chosen = -1;
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        if (m_index.replacedBy(c, y) || m_busy[y] == Busy::installing)
            continue;
        const std::pair<int, std::int64_t> key{rankOf(y), m_index.installDelta(y, present)};
        if (key < best)
        {
            best = key;
            chosen = y;
        }
    }
    return chosen;
}

// How far y is from fitting what the plan holds, 0 being best: whether every present or pending package's
// requirements on y's name accept it (else y breaks a pin, which fails later and leaves the conflict to
// the search), then whether it fits the hints, then whether its requirements accept the versions present
// of their names (else y pulls in an upgrade or a downgrade of its own).
int SolverGreedyPlan::rankOf(std::uint32_t y) const
{
    return (meetsNameRequirements(y) ? 0 : 4) + (fitsHints(y) ? 0 : 2) + (keepsPresentVersions(y) ? 0 : 1);
}

bool SolverGreedyPlan::keepsPresentVersions(std::uint32_t y) const
{
    for (std::uint32_t r = m_index.cand(y).reqs.begin; r < m_index.cand(y).reqs.end; ++r)
    {
        const std::int32_t g = m_index.reqGroup(r);
        if (g >= 0 && !m_states.holdsAny(m_index.reqMatches(r)) &&
            holdsVersionOf(static_cast<std::uint32_t>(g)))
            return false;
    }
    return true;
}

bool SolverGreedyPlan::meetsNameRequirements(std::uint32_t y) const
{
    // Every present or pending package that requires some version of y's name must accept y.
    const SolverIndex::Span g = m_index.versionsOf(y);
    const std::uint32_t group = m_index.cand(y).group;
    for (std::uint32_t i = g.begin; i < g.end; ++i)
    {
        const SolverIndex::Span by = m_index.cand(i).requiredBy;
        for (std::uint32_t k = by.begin; k < by.end; ++k)
        {
            const std::uint32_t d = m_index.requiredByAt(k);
            if (!m_states.member(d) && m_busy[d] != Busy::installing)
                continue;
            const SolverIndex::Span reqs = m_index.cand(d).reqs;
            for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
            {
                if (m_index.reqGroup(r) == static_cast<std::int32_t>(group) &&
                    !m_index.matchesAny(m_index.reqMatches(r), y))
                    return false;
            }
        }
    }
    return true;
}

// The result must be a goal and consistent: every installed step keeps its requirements, meets no
// conflict and finds nothing it replaces (a blocker removed later may have taken a requirement away).
bool SolverGreedyPlan::isGoal(SolverAction action, const std::vector<SolverStep>& steps) const
{
    const bool targetPresent = m_states.holdsAny(m_index.targetMatches());
    if (targetPresent != (action == SolverAction::install) || !m_states.isValid())
        return false;
    for (const SolverStep& step : steps)
    {
        if (step.kind == SolverAction::install && m_states.member(step.candidate) &&
            !keepsItsRelations(step.candidate))
            return false;
    }
    return true;
}

bool SolverGreedyPlan::keepsItsRelations(std::uint32_t c) const
{
    const SolverIndex::Cand& cand = m_index.cand(c);
    for (std::uint32_t r = cand.reqs.begin; r < cand.reqs.end; ++r)
    {
        if (!m_states.holdsAny(m_index.reqMatches(r)))
            return false;
    }
    for (std::uint32_t k = cand.conflicts.begin; k < cand.conflicts.end; ++k)
    {
        if (m_states.member(m_index.conflictAt(k)))
            return false;
    }
    for (std::int32_t r = cand.replBegin; r < cand.replEnd; ++r)
    {
        const SolverIndex::Span m = m_index.replaceMatches(r);
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            if (m_index.matchAt(k) != c && m_states.member(m_index.matchAt(k)))
                return false;
        }
    }
    return true;
}

} // namespace TrmSetup
