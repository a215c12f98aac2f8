#include "setup/packages/Solver_t.h"

#include "framework/core/ThrowHelpers.h"
#include "setup/packages/SolverDetail.h"
#include <algorithm>
#include <typeinfo>

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

void Solver_t::ChangeQueue::input(const StateChange_t& change)
{
    Cached& cached = m_cache[static_cast<std::uint64_t>(change.score) % cacheSize];
    if (!cached.run || cached.score != change.score)
    {
        cached.run = &m_runs[change.score];
        cached.score = change.score;
    }
    cached.run->items.push_back(Item{change.from, change.candidate, change.sequence, change.kind});
    ++m_count;
}

Solver_t::StateChange_t Solver_t::ChangeQueue::output()
{
    if (m_count == 0)
    {
        static const char* const fn = "TrmSetup::Solver_t::ChangeQueue::output";
        Corvane::throwIteratorNoMoreItems(CodeLocation{fn, __LINE__, fn}, typeid(StateChange_t));
    }
    auto first = m_runs.begin();
    Run& run = first->second;
    const Item& item = run.items[run.head++];
    StateChange_t change;
    change.from = item.from;
    change.kind = item.kind;
    change.candidate = item.candidate;
    change.score = first->first;
    change.sequence = item.sequence;
    --m_count;
    if (run.head == run.items.size())
    {
        Cached& cached = m_cache[static_cast<std::uint64_t>(first->first) % cacheSize];
        if (cached.run == &run)
            cached.run = nullptr;
        m_runs.erase(first);
    }
    return change;
}

void Solver_t::ChangeQueue::clear()
{
    m_runs.clear();
    for (Cached& cached : m_cache)
        cached.run = nullptr;
    m_count = 0;
}

void Solver_t::setMember(std::uint32_t c, bool present)
{
    const std::uint8_t v = present ? 1 : 0;
    if (m_member[c] == v)
        return;
    m_member[c] = v;
    m_touched.push_back(c);
}

void Solver_t::loadWork(std::uint32_t state)
{
    const State& s = m_states[state];
    for (std::uint32_t c : s.added)
        setMember(c, true);
    for (std::uint32_t c : s.removed)
        setMember(c, false);
}

void Solver_t::unloadWork()
{
    for (std::uint32_t c : m_touched)
        m_member[c] = m_inStart[c];
    m_touched.clear();
}

bool Solver_t::stateContains(std::uint32_t state, std::uint32_t c) const
{
    const State& s = m_states[state];
    if (m_inStart[c])
        return !std::binary_search(s.removed.begin(), s.removed.end(), c);
    return std::binary_search(s.added.begin(), s.added.end(), c);
}

bool Solver_t::isValidWork() const
{
    for (std::int32_t g : m_requiredGroups)
    {
        if (g < 0)
            return false;
        bool present = false;
        for (std::uint32_t i = m_groups[g].begin; i < m_groups[g].end && !present; ++i)
            present = m_member[i] != 0;
        if (!present)
            return false;
    }
    return true;
}

bool Solver_t::workMatches(const RefMatches& m) const
{
    for (std::uint32_t k = m.begin; k < m.end; ++k)
    {
        if (m_member[m_matchFlat[k]])
            return true;
    }
    return false;
}

std::int64_t Solver_t::workScore() const
{
    std::int64_t score = m_startScore;
    for (std::uint32_t c : m_touched)
    {
        if (m_member[c] == m_inStart[c])
            continue;
        score += m_member[c] ? m_cands[c].exponent : -m_cands[c].exponent;
    }
    return score;
}

std::int32_t Solver_t::insertState(const StateChange_t& change)
{
    // The changed positions in order, once each (m_touched keeps the order of the edits).
    m_touchedSorted = m_touched;
    std::sort(m_touchedSorted.begin(), m_touchedSorted.end());
    m_touchedSorted.erase(std::unique(m_touchedSorted.begin(), m_touchedSorted.end()), m_touchedSorted.end());
    m_addedWork.clear();
    m_removedWork.clear();
    std::int64_t score = m_startScore;
    for (std::uint32_t c : m_touchedSorted)
    {
        if (m_member[c] == m_inStart[c])
            continue;
        if (m_member[c])
        {
            m_addedWork.push_back(c);
            score += m_cands[c].exponent;
        }
        else
        {
            m_removedWork.push_back(c);
            score -= m_cands[c].exponent;
        }
    }
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::uint32_t c : m_addedWork)
        h = mixHash(h, c);
    h = mixHash(h, 0xFFFFFFFFull);
    for (std::uint32_t c : m_removedWork)
        h = mixHash(h, c);
    std::size_t mask = m_stateTable.size() - 1;
    std::size_t slot = static_cast<std::size_t>(h) & mask;
    for (; m_stateTable[slot].state != noState; slot = (slot + 1) & mask)
    {
        if (m_stateTable[slot].hash != h)
            continue;
        const State& other = m_states[m_stateTable[slot].state];
        if (other.added == m_addedWork && other.removed == m_removedWork)
            return -1;
    }
    State s;
    s.added = m_addedWork;
    s.removed = m_removedWork;
    s.score = score;
    s.size = static_cast<std::uint32_t>(m_startSize + s.added.size() - s.removed.size());
    s.change = change;
    m_states.push_back(std::move(s));
    const auto index = static_cast<std::uint32_t>(m_states.size() - 1);
    indexState(h, index);
    return static_cast<std::int32_t>(index);
}

void Solver_t::indexState(std::uint64_t hash, std::uint32_t state)
{
    // Open addressing, at most half full.
    if (2 * (m_states.size() + 1) > m_stateTable.size())
    {
        std::vector<StateSlot> old(std::max<std::size_t>(64, 2 * m_stateTable.size()));
        old.swap(m_stateTable);
        const std::size_t mask = m_stateTable.size() - 1;
        for (const StateSlot& entry : old)
        {
            if (entry.state == noState)
                continue;
            std::size_t slot = static_cast<std::size_t>(entry.hash) & mask;
            while (m_stateTable[slot].state != noState)
                slot = (slot + 1) & mask;
            m_stateTable[slot] = entry;
        }
    }
    const std::size_t mask = m_stateTable.size() - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    while (m_stateTable[slot].state != noState)
        slot = (slot + 1) & mask;
    m_stateTable[slot] = StateSlot{hash, state};
}

} // namespace TrmSetup
