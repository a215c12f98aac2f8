#include "setup/packages/SolverGreedyGoal.h"

namespace TrmSetup
{

// The result must be a goal and consistent: every installed step keeps its requirements, meets no
// conflict and finds nothing it replaces (a blocker removed later may have taken a requirement away).
bool SolverGreedyGoal::isGoal(SolverAction action, const std::vector<SolverStep>& steps) const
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

bool SolverGreedyGoal::keepsItsRelations(std::uint32_t c) const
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
