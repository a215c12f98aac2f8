// SolverStats: the figures of the solver's last search (the counts of its "Solver stats" line and how the
// plan was found). Plain values, owned by the solver.
#pragma once

#include <cstdint>

namespace TrmSetup
{

struct SolverStats
{
    std::uint64_t generatedActions = 0;
    std::uint64_t processedActions = 0;
    std::uint64_t processedStates = 0;
    std::uint64_t wideDomain = 0;
    std::uint64_t searchedDomain = 0;
    bool direct = false;     // drop-unneeded plan computed without a search
    bool greedy = false;     // the greedy plan was kept (no better state found by the search)
    bool budgetHit = false;  // the search stopped at its state budget with a plan in hand
    bool impossible = false; // no search: no state the search can reach holds the target
    bool updateStep = false; // the greedy plan's single step, found on the kept domain without a search
};

} // namespace TrmSetup
