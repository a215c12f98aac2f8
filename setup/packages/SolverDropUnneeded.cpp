/*
 * Works out without a search which present packages nothing required depends on, and emits their
 * uninstall steps. A marking pass starts from the single present version of each required name and
 * spreads along requirements; whatever was present at the start and stays unmarked is then
 * removed. The marks must be complete before the removal reads them. Only the removal touches the
 * working copy and the steps, so a false result leaves both as they were.
 */
#include "setup/packages/SolverDropUnneeded.h"

#include <set>
#include <utility>

#include "setup/packages/SolverLog.h"

namespace TrmSetup
{

bool SolverDropUnneeded::plan(std::vector<SolverStep>& steps, bool& decided)
{
    decided = false;
    if (!markKept(decided))
        return false;
    // A completed markKept can leave the flag false, so it is raised here; with nothing to remove,
    // the false below is then a final answer and not a call for the search.
    decided = true;
    std::size_t toRemove = 0;
    for (std::uint32_t x = 0; x < m_index.size(); ++x)
        toRemove += m_states.inStart(x) && !m_keep[x] ? 1 : 0;
    if (toRemove == 0)
        return false;
    removeTheRest(steps);
    // Nothing is generated and then discarded on this path, so both counts agree.
    m_stats.generatedActions = m_stats.processedActions;
    m_stats.direct = true;
    return true;
}

bool SolverDropUnneeded::markKept(bool& decided)
{
    m_keep.assign(m_index.size(), 0);
    std::vector<std::uint32_t> stack;
    for (std::int32_t g : m_index.requiredGroups())
    {
        // A required name that nothing offers, or that is not installed (removals never bring it back):
        // no valid state.
        decided = true;
        if (g < 0)
            return false;
        std::uint32_t present = 0;
        std::uint32_t which = 0;
        const SolverIndex::Span versions = m_index.group(static_cast<std::uint32_t>(g));
        for (std::uint32_t i = versions.begin; i < versions.end; ++i)
        {
            if (m_states.inStart(i))
            {
                ++present;
                which = i;
            }
        }
        if (present == 0)
            return false;
        decided = false;
        if (present > 1)
            return false; // which version stays is a real choice: search
        // The same group listed twice must not stack its version twice.
        if (!m_keep[which])
        {
            m_keep[which] = 1;
            stack.push_back(which);
        }
    }
    // Everything the kept packages require (every present version a requirement matches).
    while (!stack.empty())
    {
        const std::uint32_t d = stack.back();
        stack.pop_back();
        for (std::uint32_t r = m_index.cand(d).reqs.begin; r < m_index.cand(d).reqs.end; ++r)
        {
            const SolverIndex::Span m = m_index.reqMatches(r);
            for (std::uint32_t k = m.begin; k < m.end; ++k)
            {
                const std::uint32_t x = m_index.matchAt(k);
                if (m_states.inStart(x) && !m_keep[x])
                {
                    // Marking before pushing expands each package once, so requirement cycles end.
                    m_keep[x] = 1;
                    stack.push_back(x);
                }
            }
        }
    }
    return true;
}

// Dependents first; among the removable ones the lowest weight first (the highest score), then set order.
// A cycle of unneeded packages is broken at its best member.
void SolverDropUnneeded::removeTheRest(std::vector<SolverStep>& steps)
{
    const std::uint32_t n = m_index.size();
    const auto unneeded = [this](std::uint32_t x) { return m_states.inStart(x) && !m_keep[x]; };
    std::vector<std::uint32_t> pending(n, 0);
    using Key = std::pair<std::int32_t, std::uint32_t>; // (-exponent, position): smallest first
    std::set<Key> ready;
    std::set<Key> remaining;
    for (std::uint32_t x = 0; x < n; ++x)
    {
        if (!unneeded(x))
            continue;
        const SolverIndex::Span by = m_index.cand(x).requiredBy;
        // Counts the present packages that require x. If A requires B and neither is kept, A
        // starts at 0 and B at 1; removing A brings B to 0 and makes it ready.
        for (std::uint32_t k = by.begin; k < by.end; ++k)
            pending[x] += m_states.inStart(m_index.requiredByAt(k)) ? 1 : 0;
        // Exponents 5 and 3 give -5 and -3, so the 5 goes first; equal exponents fall back to the
        // lower position.
        const Key key{-m_index.exponent(x), x};
        remaining.insert(key);
        if (pending[x] == 0)
            ready.insert(key);
    }
    std::int64_t score = m_states.score();
    while (!remaining.empty())
    {
        // The key is copied because the erases below invalidate the set element it came from.
        const Key key = ready.empty() ? *remaining.begin() : *ready.begin();
        const std::uint32_t x = key.second;
        ready.erase(key);
        remaining.erase(key);
        m_states.setMember(x, false);
        score -= m_index.exponent(x);
        steps.push_back(SolverStep{SolverAction::uninstall, x});
        ++m_stats.processedActions;
        ++m_stats.processedStates;
        SolverLog::newState(m_index, m_states, score);
        for (std::uint32_t r = m_index.cand(x).reqs.begin; r < m_index.cand(x).reqs.end; ++r)
        {
            const SolverIndex::Span m = m_index.reqMatches(r);
            for (std::uint32_t k = m.begin; k < m.end; ++k)
            {
                const std::uint32_t y = m_index.matchAt(k);
                // A package taken out of a cycle early still has a pending count; the member test
                // keeps it from being queued and removed again.
                if (unneeded(y) && m_states.member(y) && pending[y] != 0 && --pending[y] == 0)
                    ready.insert(Key{-m_index.exponent(y), y});
            }
        }
    }
}

} // namespace TrmSetup
