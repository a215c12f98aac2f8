#include "setup/packages/SolverGreedyPlan.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "setup/packages/SolverFeasibility.h"

namespace TrmSetup
{

namespace
{

constexpr int maxHintRounds = 8;
// Tries of one target candidate, each passing over one more choice that made an earlier one fail.
constexpr std::size_t maxExclusions = 16;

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
    m_nameReqs.clear();
    m_refusals.clear();
    m_goalSince.clear();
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
        // The dependents that hold on to o are updated where they can be, each in turn (one updated may take
        // another along), and only then removed.
        const SolverIndex::Span by = m_index.cand(o).requiredBy;
        for (int pass = 0; pass < 2; ++pass)
        {
            for (std::uint32_t k = by.begin; k < by.end; ++k)
            {
                const std::uint32_t d = m_index.requiredByAt(k);
                if (!m_states.member(d) || !m_index.needsOlderOnly(d, o, c))
                    continue;
                if (pass == 0 ? !updateInstead(d, c, source, steps, depth + 1) : !remove(d, steps, depth + 1))
                {
                    if (pass == 0)
                        continue;
                    return false;
                }
                if (m_states.member(c))
                    return true; // d's newer version brought c in
            }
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

} // namespace TrmSetup
