// SolverHashSlots: positions found again by a 64-bit hash of their key, in one open-addressed table with no
// block of memory per entry. Several positions may share a hash: a lookup asks the caller which one has the
// key. Keeps only hashes and positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TrmSetup
{

class SolverHashSlots
{
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    // The hash of an object found again by its address: the address itself (a lookup mixes its bits).
    static std::uint64_t addressKey(const void* address)
    {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    }

    void clear()
    {
        m_slots.clear();
        m_count = 0;
    }
    // The first position stored under hash for which same(position) holds, or none.
    template <class Same> [[nodiscard]] std::uint32_t find(std::uint64_t hash, const Same& same) const
    {
        if (m_slots.empty())
            return none;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = start(hash) & mask; m_slots[i].position != none; i = (i + 1) & mask)
        {
            if (m_slots[i].hash == hash && same(m_slots[i].position))
                return m_slots[i].position;
        }
        return none;
    }
    void insert(std::uint64_t hash, std::uint32_t position)
    {
        // At most half full.
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        place(hash, position);
        ++m_count;
    }

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        std::uint32_t position = none;
    };
    // The hash's bits mixed (a hash may be a plain address): the first slot to look at.
    static std::size_t start(std::uint64_t hash)
    {
        hash ^= hash >> 33;
        hash *= 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 33;
        return static_cast<std::size_t>(hash);
    }
    void place(std::uint64_t hash, std::uint32_t position)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = start(hash) & mask;
        while (m_slots[i].position != none)
            i = (i + 1) & mask;
        m_slots[i] = Slot{hash, position};
    }
    void grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 64 : 2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot& slot : old)
        {
            if (slot.position != none)
                place(slot.hash, slot.position);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

} // namespace TrmSetup
