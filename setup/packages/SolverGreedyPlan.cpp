#include "setup/packages/SolverGreedyPlan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "setup/packages/SolverFeasibility.h"

namespace TrmSetup
{

namespace
{

constexpr unsigned maxDepth = 4096;
constexpr int maxHintRounds = 8;
// Tries of one target candidate, each passing over one more choice that made an earlier one fail.
constexpr std::size_t maxExclusions = 16;
// Tries of one target candidate with another candidate at an expensive choice.
constexpr std::size_t maxProbes = 2;
// Names taken away up to which every way back of a round is compared (beyond, the first is taken).
constexpr std::uint32_t maxCompared = 4;

} // namespace

void SolverGreedyPlan::reset()
{
    m_states.unload();
    std::fill(m_busy.begin(), m_busy.end(), Busy::idle);
    m_busyLog.clear();
    m_spent = 0;
    m_expensive.clear();
    clearChosen();
}

void SolverGreedyPlan::clearChosen()
{
    for (std::uint32_t y : m_chosen)
        m_chosenBy[y].by = noChoice;
    m_chosen.clear();
}

// Every membership edit of a try goes here, so that m_spent follows the score.
void SolverGreedyPlan::setIn(std::uint32_t c, bool in)
{
    if (m_states.member(c) == in)
        return;
    const auto present = [this](std::uint32_t i) { return m_states.member(i); };
    m_spent += in ? m_states.installDelta(c, present) : m_states.removeDelta(c, present);
    m_states.setMember(c, in);
    if (!in && m_guardTarget && !m_states.holdsAny(m_index.targetMatches()))
        m_targetOut = true;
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
    return Mark{m_states.mark(), steps.size(), m_busyLog.size(), m_spent, m_expensive.size()};
}

void SolverGreedyPlan::undoTo(const Mark& mark, std::vector<SolverStep>& steps)
{
    m_states.undoTo(mark.states);
    steps.resize(mark.steps);
    for (std::size_t i = m_busyLog.size(); i > mark.busy; --i)
        m_busy[m_busyLog[i - 1].c] = m_busyLog[i - 1].flag;
    m_busyLog.resize(mark.busy);
    m_spent = mark.spent;
    m_expensive.truncate(mark.expensive);
    m_targetOut = m_guardTarget && !m_states.holdsAny(m_index.targetMatches());
}

bool SolverGreedyPlan::plan(ISolverSource_t& source, SolverAction action, std::vector<SolverStep>& steps)
{
    // Everything of the last plan goes (its index may have been another); the lists keep their room.
    m_impossible = false;
    m_askImpossible = false;
    m_busy.assign(m_index.size(), Busy::idle);
    m_clearing.assign(m_index.size(), 0);
    m_busyLog.clear();
    m_hints.assign(m_index.groupCount(), -1);
    m_tried.clear();
    m_triedFlag.assign(m_index.size(), false);
    m_excluded.clear();
    m_excludedList.clear();
    m_culprit = -1;
    m_metBefore.clear();
    m_spent = 0;
    m_expensive.clear();
    m_chosenBy.assign(m_index.size(), ChosenBy{noChoice, 0, false});
    m_chosen.clear();
    m_costly = false;
    m_guardTarget = false;
    m_targetOut = false;
    m_replacers.clear();
    m_nameReqsAt.clear();
    m_nameReqsEnd.clear();
    m_nameReqs.clear();
    m_refusals.clear();
    m_goalStep.clear();
    m_frames.clear();
    m_limit = 1000 + 8 * static_cast<std::uint64_t>(m_index.size());
    const SolverIndex::Span target = m_index.targetMatches();
    if (action != SolverAction::install)
    {
        beginEffort();
        bool ok = true;
        for (std::uint32_t k = target.begin; k < target.end && ok; ++k)
            ok = remove(m_index.matchAt(k), steps, 0);
        return ok && isGoal(action, steps);
    }
    // A try that fails, or whose plan takes a package in and out again, shows which version of a name the
    // packages it began need: tries again with those first, while they teach something new.
    Best& best = m_best;
    best.clear();
    m_askImpossible = true;
    bestGoal(source, steps, best);
    m_impossible = best.candidate < 0 && (m_impossible || provenImpossible());
    if (m_impossible)
        return false; // no try can succeed
    // A plan with an expensive choice may be beaten with the versions its packages asked for: further
    // tries then count only with a better score.
    if (best.candidate >= 0 && !best.detour)
    {
        if (m_costly && learnHints())
            bestGoal(source, steps, best, true, false);
    }
    else
    {
        for (int round = 0; (best.candidate < 0 || best.detour) && round < maxHintRounds && learnHints();
             ++round)
            bestGoal(source, steps, best, false, true);
    }
    steps.clear();
    if (best.candidate >= 0)
    {
        // The best try as it ended: made again, it may choose otherwise (with more work left).
        steps.swap(best.plan);
        m_states.restore(best.held);
        return true;
    }
    // The first choices led nowhere: the candidates of every requirement in turn, for each target match.
    exclude({});
    m_limit = choiceWork(m_index.size());
    for (std::uint32_t k = target.begin; k < target.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        beginEffort();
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
// earlier. A try that fails at a choice that had another candidate is made again without that choice.
void SolverGreedyPlan::bestGoal(ISolverSource_t& source, std::vector<SolverStep>& steps, Best& best,
                                bool strict, bool probing)
{
    const SolverIndex::Span target = m_index.targetMatches();
    beginEffort();
    for (std::uint32_t k = target.begin; k < target.end && !m_impossible; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        if (m_states.member(y))
            continue;
        std::vector<std::uint32_t> excluded;
        if (tryGoal(y, source, steps, excluded))
        {
            m_askImpossible = false; // a plan exists
            m_costly = m_costly || !m_expensive.empty();
            consider(y, steps, strict, best);
            m_probed = m_expensive;
            reset();
            if (probing)
                probe(y, source, steps, best);
        }
        reset();
    }
    exclude({});
}

// One try of target candidate y with the first choices, passing over the given candidates; while it fails
// at a choice that had another candidate, once more without that choice. True with the try's plan in the
// working copy.
bool SolverGreedyPlan::tryGoal(std::uint32_t y, ISolverSource_t& source, std::vector<SolverStep>& steps,
                               std::vector<std::uint32_t>& excluded)
{
    const std::size_t given = excluded.size();
    exclude(excluded);
    for (;;)
    {
        steps.clear();
        if (installGoal(y, source, steps))
            return true;
        reset();
        if (m_culprit < 0 || m_work > m_limit || excluded.size() == given + maxExclusions ||
            provenImpossible())
            return false;
        excluded.push_back(static_cast<std::uint32_t>(m_culprit));
        passOver(static_cast<std::uint32_t>(m_culprit));
    }
}

// Before the first plan is found, a failed try asks once whether any plan can hold the target: further
// tries are spared when none can.
bool SolverGreedyPlan::provenImpossible()
{
    if (!m_askImpossible)
        return false;
    m_askImpossible = false;
    m_impossible = SolverFeasibility(m_index, m_states).targetImpossible();
    return m_impossible;
}

// The choice of y among options cost more than the cheapest of them would alone: y, then the others.
void SolverGreedyPlan::noteExpensive(std::uint32_t y, std::span<const std::uint32_t> options)
{
    m_expensive.add(y, options);
    const std::size_t e = m_expensive.size() - 1;
    // Pins go to the same store as the options: each option is read again by position.
    for (std::size_t i = 0; i < m_expensive.options(e).size(); ++i)
    {
        const std::uint32_t o = m_expensive.options(e)[i];
        m_expensive.startPins();
        for (std::uint32_t r = m_index.cand(o).reqs.begin; r < m_index.cand(o).reqs.end; ++r)
        {
            const std::int32_t g = m_index.reqGroup(r);
            if (g < 0 || m_states.holdsAny(m_index.reqMatches(r)))
                continue;
            const SolverIndex::Span versions = m_index.group(static_cast<std::uint32_t>(g));
            for (std::uint32_t v = versions.begin; v < versions.end; ++v)
            {
                if (m_states.member(v) && m_busy[v] == Busy::idle)
                    m_expensive.addPin(v);
            }
        }
    }
}

void SolverGreedyPlan::ExpensiveChoices::add(std::uint32_t y, std::span<const std::uint32_t> options)
{
    m_choices.push_back(Choice{size32(m_values), 0, static_cast<std::uint32_t>(m_pins.size())});
    m_values.push_back(y);
    for (std::uint32_t o : options)
    {
        if (o != y)
            m_values.push_back(o);
    }
    m_choices.back().count = size32(m_values) - m_choices.back().options;
}

void SolverGreedyPlan::ExpensiveChoices::truncate(std::size_t n)
{
    if (n >= m_choices.size())
        return;
    m_values.resize(m_choices[n].options);
    m_pins.resize(m_choices[n].pins);
    m_choices.resize(n);
}

std::span<const std::uint32_t> SolverGreedyPlan::ExpensiveChoices::options(std::size_t e) const
{
    return {m_values.data() + m_choices[e].options, m_choices[e].count};
}

std::span<const std::uint32_t> SolverGreedyPlan::ExpensiveChoices::pins(std::size_t e, std::size_t i) const
{
    const auto& run = m_pins[m_choices[e].pins + i];
    return {m_values.data() + run.first, m_values.data() + run.second};
}

// A present package that replaces v, or -1.
std::int64_t SolverGreedyPlan::replacerOf(std::uint32_t v) const
{
    for (std::uint32_t p : m_replacers)
    {
        if (p != v && m_states.member(p) && m_index.replacedBy(p, v))
            return p;
    }
    return -1;
}

// The smallest score one of the candidates adds by itself.
std::int64_t SolverGreedyPlan::leastDelta(const std::vector<std::uint32_t>& options) const
{
    const auto present = [this](std::uint32_t i) { return m_states.member(i); };
    std::int64_t least = INT64_MAX;
    for (std::uint32_t o : options)
        least = std::min(least, m_states.installDelta(o, present));
    return least;
}

// A goal the working copy holds becomes the best when it is better: by score, then fewer installed names
// taken away, then fewer steps; with strict, only by a better score with what it upgrades of the installed
// packages not counted, and with no more of them upgraded (tries that look for a better plan than the
// first choices' take no upgrade the request does not ask for).
bool SolverGreedyPlan::consider(std::uint32_t y, const std::vector<SolverStep>& steps, bool strict,
                                Best& best)
{
    const std::int64_t score = m_states.score();
    const std::uint32_t removed = m_states.removedNames();
    std::uint32_t upgrades = 0;
    const std::int64_t request = score + upgradeGain(steps, upgrades);
    if (best.candidate >= 0 &&
        (strict ? request >= best.request || upgrades > best.upgrades
                : score >= best.score && (score > best.score || removed > best.removed ||
                                          (removed == best.removed && steps.size() >= best.steps))))
        return false;
    best.score = score;
    best.request = request;
    best.upgrades = upgrades;
    best.removed = removed;
    best.steps = steps.size();
    best.candidate = y;
    best.detour =
        std::any_of(steps.begin(), steps.end(),
                    [this](const SolverStep& step)
                    { return step.kind == SolverAction::install && !m_states.member(step.candidate); });
    best.plan.assign(steps.begin(), steps.end());
    m_states.snapshot(best.held);
    return true;
}

// What the plan's installs of newer versions of installed packages took off the score, and how many
// installed packages they upgraded.
std::int64_t SolverGreedyPlan::upgradeGain(const std::vector<SolverStep>& steps,
                                           std::uint32_t& upgrades) const
{
    upgrades = 0;
    std::vector<std::uint32_t>& upgraded = m_upgraded;
    upgraded.clear();
    for (const SolverStep& step : steps)
    {
        if (step.kind == SolverAction::install && m_states.member(step.candidate) &&
            !m_states.inStart(step.candidate))
            upgraded.push_back(step.candidate);
    }
    std::sort(upgraded.begin(), upgraded.end());
    upgraded.erase(std::unique(upgraded.begin(), upgraded.end()), upgraded.end());
    std::int64_t gain = 0;
    for (std::uint32_t c : upgraded)
    {
        const SolverIndex::Span versions = m_index.versionsOf(c);
        for (std::uint32_t o = versions.begin; o < c; ++o)
        {
            if (m_states.inStart(o))
            {
                const std::int64_t better = m_index.exponent(o) - m_index.exponent(c);
                gain += std::max<std::int64_t>(0, better);
                upgrades += better > 0 ? 1 : 0;
                break;
            }
        }
    }
    return gain;
}

// The target candidate again with, at each expensive choice of its try, each later candidate in turn: a
// requirement's first choice may pull in what costs more than another candidate with its own. A try that
// does better is probed in turn.
void SolverGreedyPlan::probe(std::uint32_t y, ISolverSource_t& source, std::vector<SolverStep>& steps,
                             Best& best)
{
    // The lists are the plan's (probe does not recur): they keep their room from probe to probe.
    const std::uint64_t work = m_work;
    std::size_t probes = 0;
    ExpensiveChoices& choices = m_probed;
    ExpensiveChoices& improved = m_improved;
    std::vector<std::uint32_t>& forced = m_forced;
    std::vector<std::uint32_t>& improvedForced = m_improvedForced;
    std::vector<std::uint32_t>& without = m_without;
    forced.clear();
    for (bool better = true; better && probes < maxProbes;)
    {
        better = false;
        improvedForced.clear();
        improved.clear();
        // The next candidate of every choice first, then the one after.
        std::size_t widest = 0;
        for (std::size_t e = 0; e < choices.size(); ++e)
            widest = std::max(widest, choices.options(e).size());
        for (std::size_t i = 1; i < widest && probes < maxProbes; ++i)
        {
            for (std::size_t e = 0; e < choices.size() && probes < maxProbes; ++e)
            {
                const std::span<const std::uint32_t> options = choices.options(e);
                if (i >= options.size())
                    continue;
                ++probes;
                without.assign(forced.begin(), forced.end());
                for (std::size_t o = 0; o < options.size(); ++o)
                {
                    if (o != i)
                        without.push_back(options[o]);
                }
                const std::span<const std::uint32_t> pins = choices.pins(e, i);
                without.insert(without.end(), pins.begin(), pins.end());
                const std::size_t given = without.size();
                beginEffort();
                if (tryGoal(y, source, steps, without) && consider(y, steps, true, best))
                {
                    better = true;
                    improvedForced.assign(without.begin(),
                                          without.begin() + static_cast<std::ptrdiff_t>(given));
                    improved = m_expensive;
                }
                reset();
            }
        }
        forced.swap(improvedForced);
        std::swap(choices, improved);
    }
    m_work = work;
}

void SolverGreedyPlan::exclude(const std::vector<std::uint32_t>& excluded)
{
    for (std::uint32_t x : m_excludedList)
        m_excluded[x] = 0;
    m_excludedList.clear();
    for (std::uint32_t x : excluded)
        passOver(x);
}

// The per-position flags are made at the first exclusion: most plans need none.
void SolverGreedyPlan::passOver(std::uint32_t x)
{
    if (m_excluded.empty())
        m_excluded.assign(m_index.size(), 0);
    if (!m_excluded[x])
        m_excludedList.push_back(x);
    m_excluded[x] = 1;
}

// The target candidate with what it requires; when that fails, m_culprit names the choice that made it.
bool SolverGreedyPlan::installGoal(std::uint32_t y, ISolverSource_t& source, std::vector<SolverStep>& steps)
{
    m_culprit = -1;
    m_displaced = -1;
    m_expensive.clear();
    if (!install(y, source, steps, 0))
        return false;
    m_culprit = -1;
    if (!bringBackRequired(source, steps))
        return false;
    if (!isGoal(SolverAction::install, steps))
    {
        m_culprit = m_displaced;
        return false;
    }
    restore(source, steps);
    upgradeInstalled(source, steps);
    return true;
}

// A package the plan put in at a version that the rest of the plan then no longer needed: a newer version
// that takes its place in one more step and leaves a better goal takes it.
void SolverGreedyPlan::upgradeInstalled(ISolverSource_t& source, std::vector<SolverStep>& steps)
{
    std::int64_t score = m_states.score();
    const std::uint32_t removed = m_states.removedNames();
    const std::size_t planned = steps.size();
    for (std::size_t i = 0; i < planned; ++i)
    {
        const std::uint32_t c = steps[i].candidate;
        if (steps[i].kind != SolverAction::install || !m_states.member(c) || m_states.inStart(c))
            continue;
        const SolverIndex::Span versions = m_index.versionsOf(c);
        for (std::uint32_t v = versions.end; v-- > c + 1;)
        {
            if (m_index.exponent(v) >= m_index.exponent(c) || !takesPlaceOf(v, c))
                continue;
            const Mark mark = markOf(steps);
            beginEffort();
            if (install(v, source, steps, 0) && isGoal(SolverAction::install, steps) &&
                m_states.score() < score && m_states.removedNames() <= removed && !m_states.holdsReplaced())
            {
                score = m_states.score();
                break;
            }
            undoTo(mark, steps);
        }
    }
}

// v can take c's place in one step: every present dependent of c accepts v, v's requirements are met and
// nothing present conflicts with it.
bool SolverGreedyPlan::takesPlaceOf(std::uint32_t v, std::uint32_t c) const
{
    const SolverIndex::Span by = m_index.cand(c).requiredBy;
    for (std::uint32_t k = by.begin; k < by.end; ++k)
    {
        const std::uint32_t d = m_index.requiredByAt(k);
        if (m_states.member(d) && m_index.needsOlderOnly(d, c, v))
            return false;
    }
    for (std::uint32_t r = m_index.cand(v).reqs.begin; r < m_index.cand(v).reqs.end; ++r)
    {
        if (!m_states.holdsAny(m_index.reqMatches(r)))
            return false;
    }
    const SolverIndex::Span conflicts = m_index.cand(v).conflicts;
    for (std::uint32_t k = conflicts.begin; k < conflicts.end; ++k)
    {
        if (m_states.member(m_index.conflictAt(k)))
            return false;
    }
    return true;
}

// Every required name the plan took away comes back, each in the version the first try prefers that can;
// false when one cannot. The target stays: a way back that would take it away fails where it would.
bool SolverGreedyPlan::bringBackRequired(ISolverSource_t& source, std::vector<SolverStep>& steps)
{
    std::vector<std::uint32_t>& kept = m_keptTargets;
    kept.clear();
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
    std::vector<std::uint32_t>& present = m_presentRequired;
    present.clear();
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
    std::vector<std::uint32_t>& versions = m_backVersions;
    candidatesFor(-1, m_index.group(g), versions);
    const std::int64_t least = leastDelta(versions);
    for (std::size_t i = 0; i < versions.size(); ++i)
    {
        const std::uint32_t v = versions[i];
        for (int how = 0; how < 2; ++how)
        {
            const Mark mark = markOf(steps);
            const bool in = how == 0 ? install(v, source, steps, 0) : installWithChoices(v, source, steps);
            if (in && m_states.holdsAny(m_index.targetMatches()))
            {
                if (keepsPresent())
                {
                    if (m_spent - mark.spent > least && i + 1 < versions.size())
                        noteExpensive(v, std::span<const std::uint32_t>(versions).subspan(i));
                    return true;
                }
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

// Fewer installed packages taken away: installed names the plan took away come back, at the end, one at a
// time, each in the first version (in the first try's order) whose way back (with the required names it
// takes away brought back in turn) keeps the plan a goal, does not
// lower its score, takes fewer names away in all and brings back nothing that a present package replaces.
// Of the names that can come back (when few are away), the one whose way back leaves the best score goes
// first (one coming back may keep another out). Each name gets one work limit for all its versions.
void SolverGreedyPlan::restore(ISolverSource_t& source, std::vector<SolverStep>& steps)
{
    std::int64_t score = m_states.score();
    std::uint32_t removed = m_states.removedNames();
    // A way back that takes the target out cannot end in a goal when nothing can take it in again: it
    // fails there, without going on.
    const bool guardTarget = targetCannotComeBack();
    // The tries of a round start from one plan: while that is a goal, a try's own steps and the earlier steps
    // its edits touch are all that isGoal needs to look at again; the plan's install steps are noted for it.
    bool goalAtStart = removed != 0 && isGoal(SolverAction::install, steps);
    std::size_t noted = 0;
    while (removed != 0)
    {
        noteGoalSteps(steps, noted, 1);
        noted = steps.size();
        // The best way back of this round: its name, version, score and names taken away.
        std::int64_t bestName = -1;
        std::uint32_t bestVersion = 0;
        bool bestWithChoices = false;
        std::int64_t bestScore = 0;
        std::uint32_t bestRemoved = 0;
        for (std::uint32_t g = 0; g < m_index.groupCount() && (bestName < 0 || removed <= maxCompared); ++g)
        {
            if (!m_states.takenAway(g))
                continue;
            beginEffort();
            std::vector<std::uint32_t>& versions = m_restoreVersions;
            candidatesFor(-1, m_index.group(g), versions);
            for (const std::uint32_t v : versions)
            {
                // With the first choices, else with the next candidate of each requirement in turn, never
                // taking the target out.
                bool back = false;
                for (int how = 0; how < 2 && !back; ++how)
                {
                    const Mark mark = markOf(steps);
                    m_guardTarget = how == 1 || guardTarget;
                    const bool in =
                        (how == 0 ? install(v, source, steps, 0) : installWithChoices(v, source, steps)) &&
                        bringBackRequired(source, steps) && !m_targetOut;
                    m_guardTarget = false;
                    m_targetOut = false;
                    back = in &&
                           (goalAtStart ? isGoalSince(mark, steps) : isGoal(SolverAction::install, steps)) &&
                           m_states.score() <= score && m_states.removedNames() < removed &&
                           !m_states.holdsReplaced();
                    if (back && (bestName < 0 || m_states.score() < bestScore ||
                                 (m_states.score() == bestScore && m_states.removedNames() < bestRemoved)))
                    {
                        bestName = g;
                        bestVersion = v;
                        bestWithChoices = how == 1;
                        bestScore = m_states.score();
                        bestRemoved = m_states.removedNames();
                    }
                    const std::int64_t blocker = in && !back ? replacerOf(v) : -1;
                    undoTo(mark, steps);
                    if (blocker >= 0)
                        noteChoiceOf(static_cast<std::uint32_t>(blocker)); // v cannot stay beside it
                }
                if (back)
                    break;
            }
        }
        if (bestName < 0)
            break;
        const std::vector<std::uint32_t> versions =
            candidatesFor(-1, m_index.group(static_cast<std::uint32_t>(bestName)));
        const std::int64_t least = leastDelta(versions);
        const Mark mark = markOf(steps);
        beginEffort();
        m_guardTarget = bestWithChoices || guardTarget;
        const bool in = (bestWithChoices ? installWithChoices(bestVersion, source, steps)
                                         : install(bestVersion, source, steps, 0)) &&
                        bringBackRequired(source, steps);
        m_guardTarget = false;
        m_targetOut = false;
        if (!in)
        {
            undoTo(mark, steps); // cannot happen: the same try succeeded above
            break;
        }
        goalAtStart = goalAtStart ? isGoalSince(mark, steps) : isGoal(SolverAction::install, steps);
        const auto at = std::find(versions.begin(), versions.end(), bestVersion);
        if (m_spent - mark.spent > least && at + 1 < versions.end())
            noteExpensive(bestVersion, {at, versions.end()});
        removed = m_states.removedNames();
        score = m_states.score();
    }
    if (noted != 0)
        noteGoalSteps(steps, 0, 0);
}

// Once a try has taken every target match out, nothing in it takes one in again: no requirement matches one,
// and the target's name is not one that must be present (which bringBackRequired brings back).
bool SolverGreedyPlan::targetCannotComeBack() const
{
    const SolverIndex::Span target = m_index.targetMatches();
    if (target.begin == target.end)
        return false;
    for (std::uint32_t k = target.begin; k < target.end; ++k)
    {
        const SolverIndex::Span by = m_index.cand(m_index.matchAt(k)).requiredBy;
        if (by.begin != by.end)
            return false;
    }
    const auto g = static_cast<std::int32_t>(m_index.cand(m_index.matchAt(target.begin)).group);
    const std::vector<std::int32_t>& required = m_index.requiredGroups();
    return std::find(required.begin(), required.end(), g) == required.end();
}

bool SolverGreedyPlan::remove(std::uint32_t c, std::vector<SolverStep>& steps, unsigned depth)
{
    if (m_targetOut)
        return false;
    if (!m_states.member(c))
        return true;
    if (m_busy[c] == Busy::installing || depth > maxDepth || ++m_work > m_limit)
        return false;
    setBusy(c, Busy::removing);
    const SolverIndex::Span by = m_index.cand(c).requiredBy;
    for (std::uint32_t k = by.begin; k < by.end; ++k)
    {
        const std::uint32_t d = m_index.requiredByAt(k);
        if (!m_states.member(d) || m_busy[d] == Busy::removing)
            continue;
        if (m_busy[d] == Busy::installing)
        {
            // A package the plan keeps needs c: the next try meets that need without c.
            m_culprit = m_culprit < 0 ? c : m_culprit;
            return false;
        }
        if (!remove(d, steps, depth + 1))
            return false;
    }
    setBusy(c, Busy::idle);
    setIn(c, false);
    steps.push_back(SolverStep{SolverAction::uninstall, c});
    if (!m_states.inStart(c))
        noteChoiceOf(c); // the plan has to take it away again
    return true;
}

// The choice that brought c in, or brought in what required it, when that had other candidates, or -1.
std::int64_t SolverGreedyPlan::choiceOf(std::uint32_t c) const
{
    std::int64_t y = c;
    for (std::uint32_t n = 0; n < m_index.size() && y >= 0; ++n)
    {
        const ChosenBy& chosen = m_chosenBy[static_cast<std::uint32_t>(y)];
        if (chosen.by == noChoice)
            break;
        if (chosen.among)
            return y;
        y = chosen.by;
    }
    return -1;
}

// That choice was a costly one.
void SolverGreedyPlan::noteChoiceOf(std::uint32_t c)
{
    const std::int64_t y = choiceOf(c);
    if (y < 0)
        return;
    const auto at = static_cast<std::uint32_t>(y);
    const ChosenBy& chosen = m_chosenBy[at];
    candidatesFor(static_cast<std::uint32_t>(chosen.by), m_index.reqMatches(chosen.req), m_noteOptions);
    noteExpensive(at, m_noteOptions);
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
    if (m_targetOut)
        return false;
    if (m_states.member(c))
        return true;
    // In progress: a dependency cycle, which no order installs.
    if (m_busy[c] != Busy::idle || depth > maxDepth || ++m_work > m_limit)
        return false;
    if (!clearWay(c, source, steps, depth))
        return false;
    // A package updated out of its way may have brought it in.
    return m_states.member(c) || (installRequirements(c, source, steps, depth) && putIn(c, steps));
}

// d stands in c's way: it holds on to an older version of c's name, or conflicts with c. A newer version
// of d that accepts c and does not conflict with it takes d's place instead, in a step of its own that
// goes after what it requires (which may be c itself: c then goes in on the way). True when one did.
bool SolverGreedyPlan::updateInstead(std::uint32_t d, std::uint32_t c, ISolverSource_t& source,
                                     std::vector<SolverStep>& steps, unsigned depth)
{
    if (m_busy[d] != Busy::idle || depth > maxDepth)
        return false;
    const SolverIndex::Span versions = m_index.versionsOf(d);
    for (std::uint32_t v = versions.end; v-- > d + 1;)
    {
        // An update that failed beside c is not tried again in the same effort: each try of one may try
        // others within, which would multiply.
        const auto tried = std::make_pair(v, c);
        if (passedOver(v) || m_clearing[v] || !fitsBeside(v, c) ||
            std::find(m_failedUpdates.begin(), m_failedUpdates.end(), tried) != m_failedUpdates.end())
            continue;
        const Mark mark = markOf(steps);
        const std::int64_t culprit = m_culprit;
        const std::int64_t displaced = m_displaced;
        if (install(v, source, steps, depth) && m_states.member(v) && !m_states.member(d) &&
            allFitBeside(mark, c))
            return true;
        undoTo(mark, steps);
        m_culprit = culprit;
        m_displaced = displaced;
        m_failedUpdates.push_back(tried);
    }
    return false;
}

// What the edits since the mark put in has its requirements met and meets no conflict, and may stay beside
// c (else c would meet it in its way again): no other version of c's name, nothing that conflicts with c
// or refuses it.
bool SolverGreedyPlan::allFitBeside(const Mark& mark, std::uint32_t c) const
{
    for (const std::uint32_t x : m_states.touchedSince(mark.states))
    {
        if (!m_states.member(x) || x == c)
            continue;
        if (m_index.cand(x).group == m_index.cand(c).group || !fitsBeside(x, c))
            return false;
        const SolverIndex::Cand& cand = m_index.cand(x);
        for (std::uint32_t r = cand.reqs.begin; r < cand.reqs.end; ++r)
        {
            if (!requirementMet(r))
                return false;
        }
        for (std::uint32_t k = cand.conflicts.begin; k < cand.conflicts.end; ++k)
        {
            if (m_states.member(m_index.conflictAt(k)))
                return false;
        }
    }
    return true;
}

// v may stay beside c: its requirements on c's name accept c and it does not conflict with c.
bool SolverGreedyPlan::fitsBeside(std::uint32_t v, std::uint32_t c) const
{
    const SolverIndex::Cand& cand = m_index.cand(v);
    for (std::uint32_t r = cand.reqs.begin; r < cand.reqs.end; ++r)
    {
        if (m_index.reqGroup(r) == static_cast<std::int32_t>(m_index.cand(c).group) &&
            !m_index.matchesAny(m_index.reqMatches(r), c))
            return false;
    }
    for (std::uint32_t k = cand.conflicts.begin; k < cand.conflicts.end; ++k)
    {
        if (m_index.conflictAt(k) == c)
            return false;
    }
    return true;
}

// c goes in as a step of its own, unless a requirement that came back to its name in another version put
// that version in (both cannot stay, and taking it away again would break what needs it), or put in a
// package that replaces c (a plan never ends with both; what installed packages replace is not asked).
bool SolverGreedyPlan::putIn(std::uint32_t c, std::vector<SolverStep>& steps)
{
    const SolverIndex::Span g = m_index.versionsOf(c);
    for (std::uint32_t i = g.begin; i < g.end; ++i)
    {
        if (i != c && m_states.member(i))
            return false;
    }
    for (std::uint32_t p : m_replacers)
    {
        if (p != c && m_states.member(p) && !m_states.inStart(p) && m_index.replacedBy(p, c))
        {
            m_culprit = m_culprit < 0 ? choiceOf(p) : m_culprit;
            return false;
        }
    }
    // What c's step takes the place of is gone now.
    for (std::uint32_t o = g.begin; o < c; ++o)
    {
        if (m_busy[o] == Busy::removing && !m_states.member(o))
            setBusy(o, Busy::idle);
    }
    for (std::int32_t r = m_index.cand(c).replBegin; r < m_index.cand(c).replEnd; ++r)
    {
        const SolverIndex::Span m = m_index.replaceMatches(r);
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t victim = m_index.matchAt(k);
            if (m_busy[victim] == Busy::removing && !m_states.member(victim))
                setBusy(victim, Busy::idle);
        }
    }
    setBusy(c, Busy::idle);
    setIn(c, true);
    steps.push_back(SolverStep{SolverAction::install, c});
    return true;
}

// Removes what stands in c's way: newer versions, conflicts, older versions a dependent pins and what c
// replaces. The older versions and the replaced packages go inside c's own step: until c is in, they are
// still there for what its requirements install (marked as being removed), so none of those may bring
// them back or conflict with them.
bool SolverGreedyPlan::clearWay(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps,
                                unsigned depth)
{
    // While its way is cleared, c is no update of a package in its way (that would clear it again).
    m_clearing[c] = 1;
    const bool clear = clearWayOf(c, source, steps, depth);
    m_clearing[c] = 0;
    return clear;
}

bool SolverGreedyPlan::clearWayOf(std::uint32_t c, ISolverSource_t& source, std::vector<SolverStep>& steps,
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
        if (m_busy[y] == Busy::removing && !m_states.member(y) && leavesEarly(y, steps))
            continue;
        if (m_busy[y] == Busy::installing || (m_busy[y] == Busy::removing && !m_states.member(y)))
            return false;
        if (!m_states.member(y))
            continue;
        if (updateInstead(y, c, source, steps, depth + 1))
            continue;
        // What has to make way for c was a choice among others: when that fails, or when the try ends
        // with what it took along missing, the next try passes over it.
        const std::int64_t blame = choiceOf(y);
        if (!remove(y, steps, depth + 1))
        {
            m_culprit = blame >= 0 ? blame : m_culprit;
            return false;
        }
        m_displaced = m_displaced < 0 ? blame : m_displaced;
    }
    if (m_states.member(c))
        return true;
    for (std::uint32_t o = g.begin; o < c; ++o)
    {
        if (!m_states.member(o))
            continue;
        const SolverIndex::Span by = m_index.cand(o).requiredBy;
        for (std::uint32_t k = by.begin; k < by.end; ++k)
        {
            const std::uint32_t d = m_index.requiredByAt(k);
            if (m_states.member(d) && m_index.needsOlderOnly(d, o, c) &&
                !updateInstead(d, c, source, steps, depth + 1) && !remove(d, steps, depth + 1))
                return false;
            if (m_states.member(c))
                return true; // d's newer version brought c in
        }
        if (!m_states.member(o))
            continue;
        if (m_busy[o] != Busy::idle)
            return false;
        setIn(o, false);
        setBusy(o, Busy::removing);
    }
    m_index.loadReplaces(c, source);
    if (m_index.cand(c).replBegin < m_index.cand(c).replEnd &&
        std::find(m_replacers.begin(), m_replacers.end(), c) == m_replacers.end())
        m_replacers.push_back(c);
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
            setIn(victim, false);
            setBusy(victim, Busy::removing);
        }
    }
    return true;
}

// y goes inside the step of a later install (an older version, or a package it replaces) but stands in
// the way now: it leaves in a step of its own first, when nothing needs it.
bool SolverGreedyPlan::leavesEarly(std::uint32_t y, std::vector<SolverStep>& steps)
{
    const SolverIndex::Span by = m_index.cand(y).requiredBy;
    for (std::uint32_t k = by.begin; k < by.end; ++k)
    {
        const std::uint32_t d = m_index.requiredByAt(k);
        if (m_states.member(d) || m_busy[d] != Busy::idle)
            return false;
    }
    setBusy(y, Busy::idle);
    steps.push_back(SolverStep{SolverAction::uninstall, y});
    return true;
}

// Requirements in list order; a later install may take away what met an earlier one (an older version
// that replaces a newer one goes with its dependents), so they are checked again a few times. When they
// still go round and the first install that took one away had another candidate, that choice made the
// try fail.
bool SolverGreedyPlan::installRequirements(std::uint32_t c, ISolverSource_t& source,
                                           std::vector<SolverStep>& steps, unsigned depth)
{
    setBusy(c, Busy::installing);
    tried(c);
    const SolverIndex::Span reqs = m_index.cand(c).reqs;
    std::int64_t blame = -1;
    bool allMet = false;
    for (int round = 0; round < 4 && !allMet; ++round)
    {
        allMet = true;
        for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
        {
            if (requirementMet(r))
                continue;
            allMet = false;
            const SolverIndex::Span m = m_index.reqMatches(r);
            bool alternatives = false;
            std::int64_t least = 0;
            const std::int64_t best = chooseCandidate(c, m, alternatives, least);
            const std::int64_t before = m_spent;
            if (best >= 0)
            {
                const auto chosen = static_cast<std::uint32_t>(best);
                if (m_chosenBy[chosen].by == noChoice)
                    m_chosen.push_back(chosen);
                m_chosenBy[chosen] = ChosenBy{c, r, alternatives};
            }
            // An earlier requirement that is unmet after this install is its doing only when it was met
            // before it.
            const std::size_t met = m_metBefore.size();
            const bool blames = alternatives && blame < 0;
            for (std::uint32_t e = reqs.begin; e < r && blames; ++e)
                m_metBefore.push_back(requirementMet(e) ? 1 : 0);
            if (best < 0 || !install(static_cast<std::uint32_t>(best), source, steps, depth + 1))
            {
                m_metBefore.resize(met);
                if (m_culprit < 0)
                    m_culprit = best >= 0 && alternatives ? best : blame;
                return false;
            }
            if (alternatives && m_spent - before > least)
            {
                candidatesFor(c, m, m_noteOptions);
                noteExpensive(static_cast<std::uint32_t>(best), m_noteOptions);
            }
            for (std::uint32_t e = reqs.begin; e < r && blames && blame < 0; ++e)
                blame = m_metBefore[met + (e - reqs.begin)] != 0 && !requirementMet(e) ? best : -1;
            m_metBefore.resize(met);
        }
    }
    if (allMet || blame < 0)
        return true;
    for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
    {
        if (!requirementMet(r))
        {
            m_culprit = m_culprit < 0 ? blame : m_culprit;
            return false;
        }
    }
    return true;
}

std::int64_t SolverGreedyPlan::chooseCandidate(std::uint32_t c, SolverIndex::Span m, bool& alternatives,
                                               std::int64_t& least) const
{
    // The candidate the search would try first, the best install score, then the first in set order, among
    // those of the best rank and that can go in beside what c needs (viable), never one in progress (it
    // waits for c); least is the smallest score any of them adds by itself.
    const auto present = [this](std::uint32_t i) { return m_states.member(i); };
    std::pair<int, std::int64_t> best{INT_MAX, 0};
    std::int64_t chosen = -1;
    int count = 0;
    least = INT64_MAX;
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        const std::uint32_t y = m_index.matchAt(k);
        if (!viable(c, y) || passedOver(y) || m_busy[y] == Busy::installing)
            continue;
        ++count;
        least = std::min(least, m_states.installDelta(y, present));
        const std::pair<int, std::int64_t> key{rankOf(y), m_index.installDelta(y, present)};
        if (key < best)
        {
            best = key;
            chosen = y;
        }
    }
    alternatives = count > 1;
    return chosen;
}

// y can meet a requirement of c: c does not replace it (it would be gone again once c is in), and it may
// come in.
bool SolverGreedyPlan::viable(std::uint32_t c, std::uint32_t y) const
{
    return !m_index.replacedBy(c, y) && mayComeIn(y);
}

// y conflicts with no package in the middle of its install, nor is replaced by one, and each of its
// requirements has a candidate (a part planned beyond the request's may hold packages whose requirement
// nothing offers).
bool SolverGreedyPlan::mayComeIn(std::uint32_t y) const
{
    const SolverIndex::Span reqs = m_index.cand(y).reqs;
    for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
    {
        if (m_index.reqMatches(r).begin == m_index.reqMatches(r).end)
            return false;
    }
    return !conflictsWithPending(y);
}

bool SolverGreedyPlan::conflictsWithPending(std::uint32_t y) const
{
    for (std::uint32_t p : m_replacers)
    {
        if (p != y && m_busy[p] == Busy::installing && m_index.replacedBy(p, y))
            return true; // it would be gone again once p is in
    }
    const SolverIndex::Span conflicts = m_index.cand(y).conflicts;
    for (std::uint32_t k = conflicts.begin; k < conflicts.end; ++k)
    {
        if (m_busy[m_index.conflictAt(k)] == Busy::installing)
            return true;
    }
    return false;
}

// How far y is from fitting what the plan holds, 0 being best: whether every present or pending package's
// requirements on y's name accept it (else y breaks a pin, which fails later and leaves the conflict to
// the search), then whether it fits the hints, then whether its requirements accept the versions present
// of their names (else y pulls in an upgrade or a downgrade of its own).
int SolverGreedyPlan::rankOf(std::uint32_t y) const
{
    return (takesAwayWhatPendingNeeds(y) ? 8 : 0) + (meetsNameRequirements(y) ? 0 : 4) +
           (fitsHints(y) ? 0 : 2) + (keepsPresentVersions(y) ? 0 : 1);
}

// y conflicts with a present package that meets a requirement of a package in the middle of its install:
// taking y would take that requirement away again.
bool SolverGreedyPlan::takesAwayWhatPendingNeeds(std::uint32_t y) const
{
    const SolverIndex::Span conflicts = m_index.cand(y).conflicts;
    for (std::uint32_t k = conflicts.begin; k < conflicts.end; ++k)
    {
        const std::uint32_t x = m_index.conflictAt(k);
        if (!m_states.member(x))
            continue;
        const SolverIndex::Span by = m_index.cand(x).requiredBy;
        for (std::uint32_t j = by.begin; j < by.end; ++j)
        {
            if (m_busy[m_index.requiredByAt(j)] == Busy::installing)
                return true;
        }
    }
    return false;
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
    // Every pending package that requires some version of y's name must accept y, and every present one
    // whose requirement is met now (one that lacks it stays as it is whatever comes).
    for (const NameRequirement& a : requirementsOnName(m_index.cand(y).group))
    {
        const bool pending = m_busy[a.owner] == Busy::installing;
        if ((pending || m_states.member(a.owner)) && !m_index.matchesAny(m_index.reqMatches(a.req), y) &&
            (pending || m_states.holdsAny(m_index.reqMatches(a.req))))
            return false;
    }
    return true;
}

// The requirements on name g of the packages that require some version of it, made at the first call.
std::span<const SolverGreedyPlan::NameRequirement> SolverGreedyPlan::requirementsOnName(std::uint32_t g) const
{
    if (m_nameReqsAt.empty())
    {
        m_nameReqsAt.assign(m_index.groupCount(), -1);
        m_nameReqsEnd.assign(m_index.groupCount(), 0);
    }
    if (m_nameReqsAt[g] < 0)
    {
        std::vector<std::uint32_t>& owners = m_owners;
        owners.clear();
        const SolverIndex::Span versions = m_index.group(g);
        for (std::uint32_t i = versions.begin; i < versions.end; ++i)
        {
            const SolverIndex::Span by = m_index.cand(i).requiredBy;
            for (std::uint32_t k = by.begin; k < by.end; ++k)
                owners.push_back(m_index.requiredByAt(k));
        }
        std::sort(owners.begin(), owners.end());
        owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
        m_nameReqsAt[g] = static_cast<std::int32_t>(m_nameReqs.size());
        for (std::uint32_t d : owners)
        {
            const SolverIndex::Span reqs = m_index.cand(d).reqs;
            for (std::uint32_t r = reqs.begin; r < reqs.end; ++r)
            {
                if (m_index.reqGroup(r) == static_cast<std::int32_t>(g))
                    m_nameReqs.push_back(NameRequirement{d, r});
            }
        }
        m_nameReqsEnd[g] = static_cast<std::uint32_t>(m_nameReqs.size());
    }
    const auto begin = static_cast<std::size_t>(m_nameReqsAt[g]);
    return {m_nameReqs.data() + begin, m_nameReqsEnd[g] - begin};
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

void SolverGreedyPlan::noteGoalSteps(const std::vector<SolverStep>& steps, std::size_t from,
                                     std::uint8_t flag)
{
    if (m_goalStep.empty())
        m_goalStep.assign(m_index.size(), 0);
    for (std::size_t i = from; i < steps.size(); ++i)
    {
        if (steps[i].kind == SolverAction::install)
            m_goalStep[steps[i].candidate] = flag;
    }
}

// The mark's steps kept their relations: of those, only the ones whose relations reach a package the try
// flipped can have lost them (a requirement on one it took out, a conflict with one it put in), and those
// that replace something (their replaces may have been loaded since). The try's own steps as isGoal.
bool SolverGreedyPlan::isGoalSince(const Mark& mark, const std::vector<SolverStep>& steps) const
{
    if (!m_states.holdsAny(m_index.targetMatches()) || !m_states.isValid())
        return false;
    for (std::size_t i = mark.steps; i < steps.size(); ++i)
    {
        if (steps[i].kind == SolverAction::install && m_states.member(steps[i].candidate) &&
            !keepsItsRelations(steps[i].candidate))
            return false;
    }
    const auto keeps = [this](std::uint32_t c)
    { return m_goalStep[c] == 0 || !m_states.member(c) || keepsItsRelations(c); };
    for (const std::uint32_t x : m_states.touchedSince(mark.states))
    {
        if (!keeps(x))
            return false;
        if (m_states.member(x))
        {
            const SolverIndex::Span conflicts = m_index.cand(x).conflicts;
            for (std::uint32_t k = conflicts.begin; k < conflicts.end; ++k)
            {
                if (!keeps(m_index.conflictAt(k)))
                    return false;
            }
        }
        else
        {
            const SolverIndex::Span by = m_index.cand(x).requiredBy;
            for (std::uint32_t k = by.begin; k < by.end; ++k)
            {
                if (!keeps(m_index.requiredByAt(k)))
                    return false;
            }
        }
    }
    return std::all_of(m_index.replacing().begin(), m_index.replacing().end(), keeps);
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
