/*
 * Takes changes out in the order input queued them, best score first. The map keeps its runs
 * sorted by score, so the first run holds the next change at its head.
 */
#include "setup/packages/SolverChangeQueue.h"

#include <typeinfo>

#include "framework/core/ThrowHelpers.h"

namespace TrmSetup
{

SolverChange SolverChangeQueue::output()
{
    if (m_count == 0)
    {
        static const char* const fn = "TrmSetup::Solver_t::ChangeQueue::output";
        Corvane::throwIteratorNoMoreItems(CORVANE_LOC(fn), typeid(SolverChange));
    }
    auto first = m_runs.begin();
    Run& run = first->second;
    const Item& item = m_items[run.head];
    run.head = item.next;
    SolverChange change;
    change.from = item.from;
    change.kind = item.kind;
    change.candidate = item.candidate;
    change.score = first->first;
    change.sequence = item.sequence;
    --m_count;
    if (run.head == none)
    {
        // The cache may point at the run about to be erased; input would follow that pointer for
        // the next change of this score.
        Cached& cached = m_cache[static_cast<std::uint64_t>(first->first) % cacheSize];
        if (cached.run == &run)
            cached.run = nullptr;
        m_runs.erase(first);
    }
    // Runs link changes by position, so the store is emptied only when no run is left.
    if (m_count == 0)
        m_items.clear();
    return change;
}

void SolverChangeQueue::clear()
{
    m_runs.clear();
    m_items.clear();
    for (Cached& cached : m_cache)
        cached.run = nullptr;
    m_count = 0;
}

} // namespace TrmSetup
