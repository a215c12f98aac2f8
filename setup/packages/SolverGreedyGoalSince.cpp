#include "setup/packages/SolverGreedyGoalSince.h"

#include <algorithm>

namespace TrmSetup
{

void SolverGreedyGoalSince::note(const std::vector<SolverStep>& steps, std::size_t from, std::uint8_t flag)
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
// that replace something (their replaces may have been loaded since). The try's own steps as
// SolverGreedyGoal::isGoal.
bool SolverGreedyGoalSince::holds(std::size_t statesMark, std::size_t stepsMark,
                                  const std::vector<SolverStep>& steps) const
{
    if (!m_states.holdsAny(m_index.targetMatches()) || !m_states.isValid())
        return false;
    for (std::size_t i = stepsMark; i < steps.size(); ++i)
    {
        if (steps[i].kind == SolverAction::install && m_states.member(steps[i].candidate) &&
            !m_goal.keepsItsRelations(steps[i].candidate))
            return false;
    }
    const auto keeps = [this](std::uint32_t c)
    { return m_goalStep[c] == 0 || !m_states.member(c) || m_goal.keepsItsRelations(c); };
    for (const std::uint32_t x : m_states.touchedSince(statesMark))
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

} // namespace TrmSetup
