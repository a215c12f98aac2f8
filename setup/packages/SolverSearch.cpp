#include "setup/packages/SolverSearch.h"

#include <algorithm>

#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverLog.h"

namespace TrmSetup
{

void SolverSearch::prepare(bool everything)
{
    m_cutoff = noScore;
    m_unqueued = 0;
    const std::uint32_t n = m_index.size();
    m_inSearched.assign(n, 0);
    m_searched.clear();
    if (everything)
    {
        for (std::uint32_t c = 0; c < n; ++c)
        {
            m_inSearched[c] = 1;
            m_searched.push_back(c);
        }
        return;
    }
    const SolverIndex::Span target = m_index.targetMatches();
    for (std::uint32_t k = target.begin; k < target.end; ++k)
        addSearched(m_index.matchAt(k));
}

std::int32_t SolverSearch::run(ISolverSource_t& source, const Goal& goal)
{
    static const char* const fn = "TrmSetup::Solver_t::solveFast";
    Found found;
    found.best = goal.best;
    found.removed = goal.removed;
    m_cutoff = found.best;
    generateChanges(0, goal.action);
    // The working copy stays on the last state loaded (its edits up to loadedMark); a change's own edits
    // are undone after it, so the next change from the same state needs no loading.
    std::int32_t loaded = 0;
    std::size_t loadedMark = 0;
    constexpr std::uint64_t floorAfter = 256; // changes taken before the floor is worth its cost
    std::int64_t floor = std::numeric_limits<std::int64_t>::min();
    std::uint64_t taken = 0;
    while (m_queue.hasItems() || m_unqueued != 0)
    {
        ++m_stats.processedActions;
        if (!m_queue.hasItems())
        {
            // Next would come one of the changes left out: it ends the search, as below.
            --m_unqueued;
            break;
        }
        if (++taken == floorAfter && goal.floor)
            floor = goal.floor();
        const SolverChange change = m_queue.output();
        // Changes come in score order: none can beat the best goal, nor, once it takes nothing away,
        // equal it with fewer removals; and none beats a goal at the floor.
        if (found.best != noScore && (change.score > found.best || found.best <= floor ||
                                      (change.score == found.best && found.removed == 0)))
            break;
        if (change.from != loaded)
        {
            m_states.unload();
            m_states.load(static_cast<std::uint32_t>(change.from));
            loaded = change.from;
            loadedMark = m_states.mark();
        }
        const std::int32_t state = apply(change, source) ? m_states.insert(change) : -1;
        if (state >= 0)
        {
            ++m_stats.processedStates;
            SolverLog::newState(m_index, m_states, change.score);
            consider(static_cast<std::uint32_t>(state), goal, found);
            m_cutoff = found.best;
            generateChanges(static_cast<std::uint32_t>(state), goal.action);
        }
        m_states.undoTo(loadedMark);
        if (state >= 0 && (m_states.count() > goal.budget || pendingCount() > 32 * goal.budget))
        {
            if (found.state < 0 && !goal.planInHand)
            {
                m_stats.generatedActions = pendingCount() + m_stats.processedActions;
                throw SolverLimitException_t(CORVANE_LOC(fn), m_states.count());
            }
            m_stats.budgetHit = true;
            break;
        }
    }
    m_states.unload();
    return found.state;
}

bool SolverSearch::apply(const SolverChange& change, ISolverSource_t& source)
{
    const auto candidate = static_cast<std::uint32_t>(change.candidate);
    const auto from = static_cast<std::uint32_t>(change.from);
    if (change.kind == SolverAction::install)
        return applyInstall(candidate, from, source);
    if (change.kind == SolverAction::uninstall)
        return m_states.member(candidate) && applyRemove(candidate, from);
    return false;
}

// A new state that is a goal becomes the result: with a target the better score, among equal ones the
// one that takes fewer installed names away, then the first found; without a target the larger (install)
// or smaller (uninstall) valid state.
void SolverSearch::consider(std::uint32_t state, const Goal& goal, Found& found) const
{
    if (goal.target)
    {
        const bool matched = m_states.holdsAny(m_index.targetMatches());
        const std::int64_t score = m_states.scoreOf(state);
        if (matched != (goal.action == SolverAction::install) || score > found.best || !m_states.isValid())
            return;
        // Keeping what is installed, a replaced package that came back would count as a name kept: no goal.
        const bool keeping = m_states.keepsInstalled();
        if (keeping && m_states.holdsReplaced())
            return;
        const std::uint32_t removed = m_states.removedNames();
        if (score < found.best || (removed < found.removed && (keeping || !m_states.holdsReplaced())))
        {
            found.best = score;
            found.removed = removed;
            found.state = static_cast<std::int32_t>(state);
        }
        return;
    }
    const std::int64_t size = m_states.sizeOf(state);
    if (found.state < 0 || (goal.action == SolverAction::install && size > found.size) ||
        (goal.action != SolverAction::install && size < found.size))
    {
        if (m_states.isValid())
        {
            found.state = static_cast<std::int32_t>(state);
            found.size = size;
        }
    }
}

void SolverSearch::stepsTo(std::int32_t state, std::vector<SolverStep>& steps) const
{
    std::vector<SolverStep> reversed;
    for (std::int32_t s = state; s >= 0;)
    {
        const SolverChange& change = m_states.changeOf(static_cast<std::uint32_t>(s));
        if (change.candidate < 0)
            break;
        reversed.push_back(SolverStep{change.kind, static_cast<std::uint32_t>(change.candidate)});
        s = change.from;
    }
    steps.assign(reversed.rbegin(), reversed.rend());
}

bool SolverSearch::addSearched(std::uint32_t candidate)
{
    if (m_inSearched[candidate])
        return false;
    m_inSearched[candidate] = 1;
    m_searched.insert(std::lower_bound(m_searched.begin(), m_searched.end(), candidate), candidate);
    return true;
}

void SolverSearch::queue(SolverAction kind, std::uint32_t candidate, std::uint32_t state, std::int64_t score)
{
    SolverChange change;
    change.from = static_cast<std::int32_t>(state);
    change.kind = kind;
    change.candidate = static_cast<std::int32_t>(candidate);
    change.score = score;
    change.sequence = ++m_sequence;
    // A change that scores above the best goal found is never taken (the best only gets better): it is
    // counted, not queued.
    if (score > m_cutoff)
    {
        ++m_unqueued;
        return;
    }
    m_queue.input(change);
}

// One change for a candidate against a stored state: its removal when present, else its install.
void SolverSearch::pushChange(std::uint32_t candidate, std::uint32_t state)
{
    const std::int64_t base = m_states.scoreOf(state);
    const auto present = [this, state](std::uint32_t i) { return m_states.contains(state, i); };
    if (m_states.contains(state, candidate))
    {
        queue(SolverAction::uninstall, candidate, state, base + m_states.removeDelta(candidate, present));
        return;
    }
    queue(SolverAction::install, candidate, state, base + m_states.installDelta(candidate, present));
}

// The successors of the state the working copy holds, in the searched domain's order.
void SolverSearch::generateChanges(std::uint32_t state, SolverAction action)
{
    const std::int64_t base = m_states.scoreOf(state);
    const auto present = [this](std::uint32_t i) { return m_states.member(i); };
    for (std::uint32_t m : m_searched)
    {
        if (m_states.member(m))
            queue(SolverAction::uninstall, m, state, base + m_states.removeDelta(m, present));
        else if (action == SolverAction::install)
            queue(SolverAction::install, m, state, base + m_states.installDelta(m, present));
    }
}

bool SolverSearch::wideningFailure(std::uint32_t candidate, std::uint32_t from)
{
    if (addSearched(candidate))
        pushChange(candidate, from);
    return false;
}

void SolverSearch::extendSearchDomain(std::uint32_t reqIndex, std::uint32_t from)
{
    const SolverIndex::Span m = m_index.reqMatches(reqIndex);
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        if (addSearched(m_index.matchAt(k)))
            pushChange(m_index.matchAt(k), from);
    }
}

bool SolverSearch::applyRemove(std::uint32_t candidate, std::uint32_t from)
{
    const SolverIndex::Span by = m_index.cand(candidate).requiredBy;
    for (std::uint32_t k = by.begin; k < by.end; ++k)
    {
        const std::uint32_t d = m_index.requiredByAt(k);
        if (m_states.member(d))
            return wideningFailure(d, from);
    }
    m_states.setMember(candidate, false);
    return true;
}

bool SolverSearch::applyInstall(std::uint32_t x, std::uint32_t from, ISolverSource_t& source)
{
    const SolverIndex::Cand& cx = m_index.cand(x);
    const SolverIndex::Span g = m_index.versionsOf(x);
    // A newer version (or the candidate itself) present.
    for (std::uint32_t i = x; i < g.end; ++i)
    {
        if (m_states.member(i))
            return wideningFailure(i, from);
    }
    // Conflicts with the from-state.
    for (std::uint32_t k = cx.conflicts.begin; k < cx.conflicts.end; ++k)
    {
        if (m_states.contains(from, m_index.conflictAt(k)))
            return wideningFailure(m_index.conflictAt(k), from);
    }
    // Older versions go, unless a present dependent needs the old one and not this one.
    for (std::uint32_t o = g.begin; o < x; ++o)
    {
        if (!m_states.member(o))
            continue;
        const SolverIndex::Span by = m_index.cand(o).requiredBy;
        for (std::uint32_t k = by.begin; k < by.end; ++k)
        {
            const std::uint32_t d = m_index.requiredByAt(k);
            if (m_states.member(d) && m_index.needsOlderOnly(d, o, x))
                return wideningFailure(d, from);
        }
        m_states.setMember(o, false);
    }
    // Replaced packages.
    m_index.loadReplaces(x, source);
    for (std::int32_t r = cx.replBegin; r < cx.replEnd; ++r)
    {
        const SolverIndex::Span m = m_index.replaceMatches(r);
        for (std::uint32_t k = m.begin; k < m.end; ++k)
        {
            const std::uint32_t victim = m_index.matchAt(k);
            if (m_states.member(victim) && !applyRemove(victim, from))
                return wideningFailure(victim, from);
        }
    }
    // Requirements, against what is present now.
    for (std::uint32_t r = cx.reqs.begin; r < cx.reqs.end; ++r)
    {
        if (!m_states.holdsAny(m_index.reqMatches(r)))
        {
            extendSearchDomain(r, from);
            return false;
        }
    }
    m_states.setMember(x, true);
    return true;
}

} // namespace TrmSetup
