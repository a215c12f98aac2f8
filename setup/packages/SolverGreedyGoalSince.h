// SolverGreedyGoalSince: the goal check of a greedy install (SolverGreedyGoal) after a try from a working
// copy that was a goal, looking only at what the try changed: its own install steps, the earlier install
// steps (noted) whose relations reach a package it flipped, and the packages that replace something. Owns the
// notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "setup/packages/SolverGreedyGoal.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverSearch.h"
#include "setup/packages/SolverStates.h"

namespace TrmSetup
{

class SolverGreedyGoalSince
{
public:
    SolverGreedyGoalSince(const SolverIndex& index, const SolverStates& states, const SolverGreedyGoal& goal)
        : m_index(index), m_states(states), m_goal(goal)
    {
    }

    // Forgets every note (a plan over another index begins).
    void clear() { m_goalStep.clear(); }
    // Notes the install steps from the from-th on (flag 1), or takes the notes back (0).
    void note(const std::vector<SolverStep>& steps, std::size_t from, std::uint8_t flag);
    // The working copy is an install's goal, after a try that began at the given marks of the working
    // copy's edits and of the steps, from a goal whose install steps were noted.
    [[nodiscard]] bool holds(std::size_t statesMark, std::size_t stepsMark,
                             const std::vector<SolverStep>& steps) const;

private:
    const SolverIndex& m_index;
    const SolverStates& m_states;
    const SolverGreedyGoal& m_goal;
    std::vector<std::uint8_t> m_goalStep; // per position: a noted install step
};

} // namespace TrmSetup
