// SolverSearch: the best-first search over states. Starts from the target's candidates (or the whole
// domain), widens the searched domain only where an install or a removal is blocked, and takes changes in
// score order until none can beat the best goal found. Owns the searched domain; works on the solver's
// index, states, queue and sequence counter.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/SolverChangeQueue.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverStates.h"
#include "setup/packages/SolverStats.h"

namespace TrmSetup
{

// One step of a plan: a change's kind (install or uninstall) and candidate position.
struct SolverStep
{
    SolverAction kind;
    std::uint32_t candidate;
};

class SolverSearch
{
public:
    static constexpr std::int64_t noScore = std::numeric_limits<std::int64_t>::max();

    SolverSearch(SolverIndex& index, SolverStates& states, SolverChangeQueue& queue, std::uint32_t& sequence,
                 SolverStats& stats)
        : m_index(index), m_states(states), m_queue(queue), m_sequence(sequence), m_stats(stats)
    {
    }

    // The searched domain: every candidate (no target) or the target's matches.
    void prepare(bool everything);
    [[nodiscard]] std::size_t searchedCount() const { return m_searched.size(); }

    // What one run of the search is after: a target's goal (install: holds a match, uninstall: holds
    // none), or without one the most (install) or fewest (uninstall) packages. best is the score to beat
    // and removed the installed names the plan in hand takes away: among goals of equal score the one
    // that takes fewer away wins, then the first found.
    struct Goal
    {
        bool target = false;
        SolverAction action = SolverAction::install;
        std::int64_t best = noScore;
        std::uint32_t removed = std::numeric_limits<std::uint32_t>::max();
        std::uint64_t budget = 0;
        bool planInHand = false; // at the budget, keep what was found instead of raising
        // No goal scores below what it gives; asked only once the search has taken many changes.
        std::function<std::int64_t()> floor;
    };
    // The best goal state found, or -1; SolverLimitException_t at the budget without a plan in hand.
    std::int32_t run(ISolverSource_t& source, const Goal& goal);
    // The changes from the starting state to the state, in order.
    void stepsTo(std::int32_t state, std::vector<SolverStep>& steps) const;
    // The changes made and not taken: those queued and those left out for scoring above the best goal.
    [[nodiscard]] std::size_t pendingCount() const { return m_queue.getCount() + m_unqueued; }

private:
    struct Found
    {
        std::int32_t state = -1;
        std::int64_t best = noScore;
        std::uint32_t removed = std::numeric_limits<std::uint32_t>::max();
        std::int64_t size = 0;
    };
    bool apply(const SolverChange& change, ISolverSource_t& source);
    void consider(std::uint32_t state, const Goal& goal, Found& found) const;
    void generateChanges(std::uint32_t state, SolverAction action);
    void pushChange(std::uint32_t candidate, std::uint32_t state);
    void queue(SolverAction kind, std::uint32_t candidate, std::uint32_t state, std::int64_t score);
    bool applyInstall(std::uint32_t x, std::uint32_t from, ISolverSource_t& source);
    bool applyRemove(std::uint32_t candidate, std::uint32_t from);
    bool wideningFailure(std::uint32_t candidate, std::uint32_t from);
    void extendSearchDomain(std::uint32_t reqIndex, std::uint32_t from);
    bool addSearched(std::uint32_t candidate);

    SolverIndex& m_index;
    SolverStates& m_states;
    SolverChangeQueue& m_queue;
    std::uint32_t& m_sequence;
    SolverStats& m_stats;
    std::vector<std::uint8_t> m_inSearched;
    std::vector<std::uint32_t> m_searched; // in set order
    std::int64_t m_cutoff = noScore;       // the best goal's score: a change above it is left out
    std::size_t m_unqueued = 0;            // changes left out
};

} // namespace TrmSetup
