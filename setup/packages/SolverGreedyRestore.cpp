// SolverGreedyPlan, ways back: the required names a try took away come back, then the installed names it
// took away, each in a version that keeps the plan a goal; a package the plan put in is upgraded where a
// newer version takes its place in one more step.
#include <algorithm>
#include <cstdint>

#include "setup/packages/SolverGreedyPlan.h"

namespace TrmSetup
{

namespace
{

// Names taken away up to which every way back of a round is compared (beyond, the first is taken).
constexpr std::uint32_t maxCompared = 4;

} // namespace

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

} // namespace TrmSetup
