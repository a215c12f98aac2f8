// SolverStates: the states the search reached and its working copy. A stored state is its difference from
// the starting state (sorted positions) with the change that first produced it; equal states are found
// through an open-addressed table by a hash of the difference that the working copy keeps as it is edited.
// The working copy is the starting state's membership with one state's difference applied; every edit is
// noted so that it can be undone. Reads the index it is given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "setup/packages/SolverChangeQueue.h"
#include "setup/packages/SolverIndex.h"

namespace TrmSetup
{

class SolverStates
{
public:
    explicit SolverStates(const SolverIndex& index) : m_index(index) {}

    // Drops every state and stores the starting state (the members of the plan's state by position).
    void reset(const std::vector<std::uint32_t>& start, std::uint32_t sequence);

    // The working copy.
    [[nodiscard]] bool member(std::uint32_t c) const { return m_member[c] != 0; }
    void setMember(std::uint32_t c, bool present)
    {
        const std::uint8_t v = present ? 1 : 0;
        if (m_member[c] == v)
            return;
        m_member[c] = v;
        m_touched.push_back(c);
        flipped(c);
    }
    [[nodiscard]] bool inStart(std::uint32_t c) const { return m_inStart[c] != 0; }
    // Applies a stored state's difference; undone by unload.
    void load(std::uint32_t state);
    void unload();
    // Edits since mark() are undone by undoTo(mark).
    [[nodiscard]] std::size_t mark() const { return m_touched.size(); }
    void undoTo(std::size_t mark)
    {
        for (std::size_t i = m_touched.size(); i > mark; --i)
        {
            m_member[m_touched[i - 1]] ^= 1;
            flipped(m_touched[i - 1]);
        }
        m_touched.resize(mark);
    }
    // The positions flipped since mark (one may come twice), oldest first.
    [[nodiscard]] std::span<const std::uint32_t> touchedSince(std::size_t mark) const
    {
        return {m_touched.data() + mark, m_touched.size() - mark};
    }
    // What the working copy holds now and what it changed, once each.
    struct Snapshot
    {
        std::vector<std::uint32_t> touched;
        std::vector<std::uint8_t> member;
    };
    // What the working copy holds, into a snapshot whose lists keep their room.
    void snapshot(Snapshot& into);
    void restore(const Snapshot& snapshot);
    // Any member of the span of matches present.
    [[nodiscard]] bool holdsAny(SolverIndex::Span matches) const
    {
        for (std::uint32_t k = matches.begin; k < matches.end; ++k)
        {
            if (m_member[m_index.matchAt(k)])
                return true;
        }
        return false;
    }
    // Every required name present.
    [[nodiscard]] bool isValid() const;
    // The working copy's score (sum of exponents).
    [[nodiscard]] std::int64_t score() const
    {
        return m_startScore + m_memberChange + (m_keepInstalled ? m_takenAwayCost : 0);
    }
    // An install of a target keeps what is installed: a starting name that the state holds in no version
    // keeps the score of its starting versions and costs more than any score a plan can gain, so a plan
    // that takes fewer installed names away always wins, then the better score.
    void keepInstalled(bool keep) { m_keepInstalled = keep; }
    // Above any sum of exponents a domain can hold.
    static constexpr std::int64_t removedNameCost = std::int64_t{1} << 32;
    [[nodiscard]] bool keepsInstalled() const { return m_keepInstalled; }
    // The score a change adds to the state that `present` describes: a removal of c, an install of c
    // (the index's delta; when keeping, less the cost of c's name if it comes back).
    template <class Member> std::int64_t removeDelta(std::uint32_t c, const Member& present) const
    {
        const Quick& q = m_quick[c];
        std::int64_t delta = -q.exponent;
        if (m_keepInstalled && !otherVersionPresent(c, present))
            delta += q.nameCost;
        return delta;
    }
    template <class Member> std::int64_t installDelta(std::uint32_t c, const Member& present) const
    {
        // The index's delta: c's exponent less that of the first present version of its name.
        const Quick& q = m_quick[c];
        std::int64_t delta = q.exponent;
        for (std::uint32_t i = q.begin; i < c; ++i)
        {
            if (present(i))
            {
                delta -= m_quick[i].exponent;
                break;
            }
        }
        if (m_keepInstalled && !otherVersionPresent(c, present))
            delta -= q.nameCost;
        return delta;
    }
    // The starting state's names the working copy holds in no version.
    [[nodiscard]] std::uint32_t removedNames() const { return m_takenAway; }
    // Name g is a starting state's name that the working copy holds in no version.
    [[nodiscard]] bool takenAway(std::uint32_t g) const
    {
        const std::uint32_t first = m_index.group(g).begin;
        return m_quick[first].nameCost != 0 && m_present[first] == 0;
    }
    // A package present that a present one replaces (an install puts its replaced packages out; the
    // search does not keep them out after it).
    [[nodiscard]] bool holdsReplaced() const;

    // Stored states.
    [[nodiscard]] std::size_t count() const { return m_states.size(); }
    [[nodiscard]] bool contains(std::uint32_t state, std::uint32_t c) const
    {
        const State& s = m_states[state];
        if (m_inStart[c])
            return !std::binary_search(s.removed.begin(), s.removed.end(), c);
        return std::binary_search(s.added.begin(), s.added.end(), c);
    }
    [[nodiscard]] std::int64_t scoreOf(std::uint32_t state) const { return m_states[state].score; }
    [[nodiscard]] std::uint32_t sizeOf(std::uint32_t state) const { return m_states[state].size; }
    [[nodiscard]] const SolverChange& changeOf(std::uint32_t state) const { return m_states[state].change; }
    // Stores the working copy as a state unless an equal one exists; returns its position or -1.
    std::int32_t insert(const SolverChange& change);

private:
    struct State
    {
        std::vector<std::uint32_t> added;
        std::vector<std::uint32_t> removed;
        std::int64_t score = 0;
        std::uint32_t size = 0;
        SolverChange change;
    };
    static constexpr std::uint32_t noState = 0xFFFFFFFFu;
    struct Slot
    {
        std::uint64_t hash = 0;
        std::uint32_t state = noState;
    };
    // The touched positions in order, once each, into m_sorted.
    void sortTouched();
    // Starts a pass over the edits: nothing is marked met.
    void newPass();
    // Sorts distinct positions.
    static void sortRuns(std::vector<std::uint32_t>& positions);
    template <class Member> bool otherVersionPresent(std::uint32_t c, const Member& present) const
    {
        const Quick& q = m_quick[c];
        for (std::uint32_t i = q.begin; i < q.end; ++i)
        {
            if (i != c && present(i))
                return true;
        }
        return false;
    }
    // What the score needs of each position, packed: its exponent, the run of its name's versions and
    // what the name adds to the score when the state holds none of its versions (the exponents of its
    // starting versions and the cost of a starting name taken away; nothing for a name not installed).
    struct Quick
    {
        std::int64_t nameCost;
        std::int32_t exponent;
        std::uint32_t begin;
        std::uint32_t end;
    };
    void fillQuick();
    void indexState(std::uint64_t hash, std::uint32_t state);
    // The working copy's position c changed: its key enters or leaves the hash of the difference, the
    // difference grows or shrinks by one, and the score's parts follow.
    void flipped(std::uint32_t c)
    {
        m_hash ^= positionKey(c);
        if (m_member[c] != m_inStart[c])
            ++m_differing;
        else
            --m_differing;
        counted(c);
    }
    // The exponents of the members and, per name, the versions present follow c's change; a starting name
    // that comes to hold no version, or holds one again, is taken away or back with its cost.
    void counted(std::uint32_t c)
    {
        const Quick& q = m_quick[c];
        std::uint32_t& present = m_present[q.begin];
        if (m_member[c])
        {
            m_memberChange += q.exponent;
            if (present++ == 0 && q.nameCost != 0)
            {
                --m_takenAway;
                m_takenAwayCost -= q.nameCost;
            }
        }
        else
        {
            m_memberChange -= q.exponent;
            if (--present == 0 && q.nameCost != 0)
            {
                ++m_takenAway;
                m_takenAwayCost += q.nameCost;
            }
        }
    }
    // A well-mixed key per position (splitmix64): the hash of a difference is the exclusive or of its
    // positions' keys, kept up to date edit by edit.
    static std::uint64_t positionKey(std::uint32_t c)
    {
        std::uint64_t z = c + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The working copy holds exactly the stored state.
    [[nodiscard]] bool holdsState(const State& s) const;

    const SolverIndex& m_index;
    std::vector<State> m_states;
    std::vector<Slot> m_table;
    std::vector<std::uint8_t> m_inStart;
    std::vector<std::uint8_t> m_member;
    std::vector<Quick> m_quick;
    std::vector<std::uint32_t> m_touched; // edits of the working copy, in order
    std::uint64_t m_hash = 0;             // of the working copy's difference from the start
    std::uint32_t m_differing = 0;        // positions where the working copy differs from the start
    std::vector<std::uint32_t> m_sorted;  // the difference insert builds
    std::vector<std::uint32_t> m_added;
    std::vector<std::uint32_t> m_removed;
    // Marks of the positions a pass over the edits has met (insert needs each once, in any order).
    std::vector<std::uint32_t> m_seen;
    std::uint32_t m_pass = 0;
    std::int64_t m_startScore = 0;
    // The score's parts, kept edit by edit: the members' exponents less the start's, and the starting
    // names the working copy holds in no version with the sum of their costs (counted when keeping); per
    // name, at its first position, how many of its versions are present.
    std::int64_t m_memberChange = 0;
    std::uint32_t m_takenAway = 0;
    std::int64_t m_takenAwayCost = 0;
    std::vector<std::uint32_t> m_present;
    std::uint32_t m_startSize = 0;
    bool m_keepInstalled = false;
};

} // namespace TrmSetup
