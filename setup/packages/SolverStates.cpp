/*
 * Moves one editable membership array between states by differences: load applies a stored one,
 * insert stores what the edits left, and unload goes back to the start. reset has to run first,
 * because it sizes the arrays by the index and fills the name costs that each later edit reads.
 * load does not go back to the start itself, so it gives the stored state exactly only when the
 * working copy is there. State 0 is the start, with an empty difference and hash 0.
 */
#include "setup/packages/SolverStates.h"

namespace TrmSetup
{

void SolverStates::reset(const std::vector<std::uint32_t>& start, std::uint32_t sequence)
{
    const std::size_t n = m_index.size();
    m_states.clear();
    // The size is a power of two, here and after each doubling, because a slot is found by masking
    // the hash with size - 1.
    m_table.assign(64, Slot{});
    m_touched.clear();
    m_hash = 0;
    m_differing = 0;
    m_inStart.assign(n, 0);
    m_startScore = 0;
    m_startSize = 0;
    for (std::uint32_t c : start)
    {
        // A position listed twice counts once in the score and the size.
        if (m_inStart[c])
            continue;
        m_inStart[c] = 1;
        m_startScore += m_index.exponent(c);
        ++m_startSize;
    }
    m_member = m_inStart;
    fillQuick();
    m_present.assign(n, 0);
    // The count stands at the name's first position, so fillQuick must have run: versions 4 to 6
    // with 4 and 6 installed give m_present[4] = 2, and 5 and 6 stay 0.
    for (std::uint32_t c = 0; c < n; ++c)
        m_present[m_quick[c].begin] += m_inStart[c];
    m_memberChange = 0;
    m_takenAway = 0;
    m_takenAwayCost = 0;

    State first;
    first.score = m_startScore;
    first.size = m_startSize;
    first.change.sequence = sequence;
    m_states.push_back(first);
    indexState(0, 0); // the empty difference
}

void SolverStates::fillQuick()
{
    m_quick.resize(m_index.size());
    for (std::uint32_t g = 0; g < m_index.groupCount(); ++g)
    {
        const SolverIndex::Span versions = m_index.group(g);
        std::int64_t cost = 0;
        bool started = false;
        for (std::uint32_t i = versions.begin; i < versions.end; ++i)
        {
            cost += m_inStart[i] ? m_index.exponent(i) : 0;
            started = started || m_inStart[i] != 0;
        }
        // Added once per name, however many versions started: exponents 3 and 5 give 8 +
        // removedNameCost. A name that did not start keeps 0, which counted takes as nothing to
        // charge.
        if (started)
            cost += removedNameCost;
        for (std::uint32_t i = versions.begin; i < versions.end; ++i)
            m_quick[i] = Quick{cost, m_index.exponent(i), versions.begin, versions.end};
    }
}

void SolverStates::load(std::uint32_t state)
{
    const State& s = m_states[state];
    for (std::uint32_t c : s.added)
        setMember(c, true);
    for (std::uint32_t c : s.removed)
        setMember(c, false);
}

void SolverStates::unload()
{
    for (std::uint32_t c : m_touched)
    {
        // A position edited twice is listed twice, and one flipped back is already right; counting
        // either again would spoil the score. The hash and the difference count are simply zeroed
        // below, so counted is enough here.
        if (m_member[c] == m_inStart[c])
            continue;
        m_member[c] = m_inStart[c];
        counted(c);
    }
    m_touched.clear();
    m_hash = 0;
    m_differing = 0;
}

void SolverStates::sortTouched()
{
    m_sorted = m_touched;
    std::sort(m_sorted.begin(), m_sorted.end());
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end()), m_sorted.end());
}

void SolverStates::sortRuns(std::vector<std::uint32_t>& positions)
{
    // Only the part after the first break is sorted: 2 5 9 4 3 keeps 2 5 9, sorts 3 4 and merges
    // to 2 3 4 5 9.
    const auto tail = std::is_sorted_until(positions.begin(), positions.end());
    if (tail == positions.end())
        return;
    std::sort(tail, positions.end());
    std::inplace_merge(positions.begin(), tail, positions.end());
}

void SolverStates::snapshot(Snapshot& into)
{
    sortTouched();
    into.touched.assign(m_sorted.begin(), m_sorted.end());
    into.member.clear();
    for (std::uint32_t c : m_sorted)
        into.member.push_back(m_member[c]);
}

void SolverStates::restore(const Snapshot& snapshot)
{
    // Positions outside the snapshot must hold their starting value, so edits made since it was
    // taken go first.
    unload();
    for (std::size_t i = 0; i < snapshot.touched.size(); ++i)
        setMember(snapshot.touched[i], snapshot.member[i] != 0);
}

bool SolverStates::isValid() const
{
    for (std::int32_t g : m_index.requiredGroups())
    {
        // A negative entry is a required name without a group here, so no state can be valid.
        if (g < 0)
            return false;
        const SolverIndex::Span versions = m_index.group(static_cast<std::uint32_t>(g));
        bool present = false;
        for (std::uint32_t i = versions.begin; i < versions.end && !present; ++i)
            present = m_member[i] != 0;
        if (!present)
            return false;
    }
    return true;
}

void SolverStates::newPass()
{
    if (m_seen.size() != m_member.size())
        m_seen.assign(m_member.size(), 0);
    // When the counter wraps to 0 it would equal the cleared marks, and insert would take every
    // position as met and store an empty difference.
    if (++m_pass == 0)
    {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_pass = 1;
    }
}

bool SolverStates::holdsReplaced() const
{
    for (const std::uint32_t c : m_index.replacing())
    {
        if (!m_member[c])
            continue;
        for (std::int32_t r = m_index.cand(c).replBegin; r < m_index.cand(c).replEnd; ++r)
        {
            const SolverIndex::Span m = m_index.replaceMatches(r);
            for (std::uint32_t k = m.begin; k < m.end; ++k)
            {
                // A package whose own replace list matches it does not count as replaced.
                if (m_index.matchAt(k) != c && m_member[m_index.matchAt(k)])
                    return true;
            }
        }
    }
    return false;
}

bool SolverStates::holdsState(const State& s) const
{
    // With equally many differences on both sides, finding each stored one in the working copy
    // proves the states equal; without this test a copy with further edits would pass too.
    if (s.added.size() + s.removed.size() != m_differing)
        return false;
    for (std::uint32_t c : s.added)
    {
        if (!m_member[c])
            return false;
    }
    for (std::uint32_t c : s.removed)
    {
        if (m_member[c])
            return false;
    }
    return true;
}

std::int32_t SolverStates::insert(const SolverChange& change)
{
    const std::uint64_t h = m_hash;
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(h) & mask; m_table[slot].state != noState;
         slot = (slot + 1) & mask)
    {
        // Different differences can share a hash, so the members decide.
        if (m_table[slot].hash == h && holdsState(m_states[m_table[slot].state]))
            return -1;
    }
    // A new state. The edits mostly run in order (a loaded state's difference, then the change's few):
    // each list is sorted where it runs out of order and merged.
    newPass();
    m_added.clear();
    m_removed.clear();
    for (std::uint32_t c : m_touched)
    {
        if (m_seen[c] == m_pass)
            continue;
        m_seen[c] = m_pass;
        // A position flipped there and back is no difference and goes into neither list.
        if (m_member[c] != m_inStart[c])
            (m_member[c] ? m_added : m_removed).push_back(c);
    }
    // contains searches these lists by halves, so they must be stored sorted.
    sortRuns(m_added);
    sortRuns(m_removed);
    State s;
    s.added = m_added;
    s.removed = m_removed;
    s.score = score();
    s.size = static_cast<std::uint32_t>(m_startSize + s.added.size() - s.removed.size());
    s.change = change;
    m_states.push_back(std::move(s));
    const auto index = static_cast<std::uint32_t>(m_states.size() - 1);
    indexState(h, index);
    return static_cast<std::int32_t>(index);
}

void SolverStates::indexState(std::uint64_t hash, std::uint32_t state)
{
    // Open addressing, at most half full.
    if (2 * (m_states.size() + 1) > m_table.size())
    {
        // With 64 slots the 32nd state brings the table to 128. The wider mask can move an entry,
        // so each is placed anew from its kept hash.
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * m_table.size()));
        old.swap(m_table);
        const std::size_t mask = m_table.size() - 1;
        for (const Slot& entry : old)
        {
            if (entry.state == noState)
                continue;
            std::size_t slot = static_cast<std::size_t>(entry.hash) & mask;
            while (m_table[slot].state != noState)
                slot = (slot + 1) & mask;
            m_table[slot] = entry;
        }
    }
    const std::size_t mask = m_table.size() - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    while (m_table[slot].state != noState)
        slot = (slot + 1) & mask;
    m_table[slot] = Slot{hash, state};
}

} // namespace TrmSetup
