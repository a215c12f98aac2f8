// SolverDropUnneeded: the drop-unneeded plan without a search: what stays is the requirement closure of
// the required names, the rest goes, dependents first. Decides alone unless a required name is installed
// in several versions (which one stays is a real choice, left to the search). Works on the solver's index
// and working copy.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverSearch.h"
#include "setup/packages/SolverStates.h"
#include "setup/packages/SolverStats.h"

namespace TrmSetup
{

class SolverDropUnneeded
{
public:
    SolverDropUnneeded(const SolverIndex& index, SolverStates& states, SolverStats& stats)
        : m_index(index), m_states(states), m_stats(stats)
    {
    }

    // decided: the answer stands (true with the steps and the working copy on the result, or false: no
    // valid state, or nothing to remove); not decided: the search must answer.
    bool plan(std::vector<SolverStep>& steps, bool& decided);

private:
    // Marks what the required names keep; false when that is not decided here.
    bool markKept(bool& decided);
    void removeTheRest(std::vector<SolverStep>& steps);

    const SolverIndex& m_index;
    SolverStates& m_states;
    SolverStats& m_stats;
    std::vector<std::uint8_t> m_keep;
};

} // namespace TrmSetup
