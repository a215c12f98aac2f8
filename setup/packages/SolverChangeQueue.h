// SolverChangeQueue: the search's queue of changes, the smaller score first, then the change created first.
// Scores are small integers and sequences grow with every change made, so each score keeps its changes in a
// first-in first-out run, linked through one store of changes. Owns its runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "setup/packages/SolverAction.h"

namespace TrmSetup
{

// One queued change. Scores are sums of weight exponents (a weight is 2 to the minus exponent), so a smaller
// score is a better one and nothing underflows however many packages a state holds.
struct SolverChange
{
    std::int32_t from = -1; // stored state the change applies to; -1 for the starting change
    SolverAction kind = SolverAction::start;
    std::int32_t candidate = -1; // position in the wide domain; -1 for the starting change
    std::int64_t score = 0;
    std::uint32_t sequence = 0;
};

class SolverChangeQueue
{
public:
    void input(const SolverChange& change)
    {
        Cached& cached = m_cache[static_cast<std::uint64_t>(change.score) % cacheSize];
        if (!cached.run || cached.score != change.score)
        {
            cached.run = &m_runs[change.score];
            cached.score = change.score;
        }
        const auto at = static_cast<std::uint32_t>(m_items.size());
        m_items.push_back(Item{change.from, change.candidate, change.sequence, change.kind, none});
        Run& run = *cached.run;
        (run.head == none ? run.head : m_items[run.tail].next) = at;
        run.tail = at;
        ++m_count;
    }
    // The first change; IteratorNoMoreItems when the queue is empty.
    SolverChange output();
    [[nodiscard]] bool hasItems() const { return m_count != 0; }
    [[nodiscard]] std::size_t getCount() const { return m_count; }
    void clear();

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    // Every change queued since the queue was last empty, each linked to the next of its score.
    struct Item
    {
        std::int32_t from;
        std::int32_t candidate;
        std::uint32_t sequence;
        SolverAction kind;
        std::uint32_t next;
    };
    // The changes of one score, first in first out.
    struct Run
    {
        std::uint32_t head = none;
        std::uint32_t tail = none;
    };
    // Runs of recent scores, found again without a look-up.
    struct Cached
    {
        std::int64_t score = 0;
        Run* run = nullptr;
    };
    static constexpr std::size_t cacheSize = 64;
    std::vector<Item> m_items;
    std::map<std::int64_t, Run> m_runs;
    Cached m_cache[cacheSize];
    std::size_t m_count = 0;
};

} // namespace TrmSetup
