// SolverGreedyPlan, updates: an installed package in the way of an install (holding on to an older version
// of its name, or conflicting with it) is updated to a version that fits beside it instead of being removed.
#include <algorithm>

#include "setup/packages/SolverGreedyPlan.h"

namespace TrmSetup
{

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
        const std::size_t failed = m_failedUpdates.size();
        if (install(v, source, steps, depth) && m_states.member(v) && !m_states.member(d) &&
            allFitBeside(mark, c))
            return true;
        undoTo(mark, steps);
        m_culprit = culprit;
        m_displaced = displaced;
        m_failedUpdates.resize(failed); // those failed where this one was tried, and may not elsewhere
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

} // namespace TrmSetup
