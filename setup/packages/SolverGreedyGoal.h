// SolverGreedyGoal: whether the working copy a greedy try leaves is a goal: the target present (install) or
// absent (uninstall), every required name present, and every package the try installed that is still there
// with its requirements met, no conflict present and nothing it replaces beside it (a blocker removed later
// may have taken a requirement away). Reads the solver's index and working copy.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/packages/SolverAction.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverSearch.h"
#include "setup/packages/SolverStates.h"

namespace TrmSetup
{

class SolverGreedyGoal
{
public:
    SolverGreedyGoal(const SolverIndex& index, const SolverStates& states) : m_index(index), m_states(states)
    {
    }

    [[nodiscard]] bool isGoal(SolverAction action, const std::vector<SolverStep>& steps) const;
    // c, present, has its requirements met, no conflict present and nothing it replaces beside it.
    [[nodiscard]] bool keepsItsRelations(std::uint32_t c) const;

private:
    const SolverIndex& m_index;
    const SolverStates& m_states;
};

} // namespace TrmSetup
