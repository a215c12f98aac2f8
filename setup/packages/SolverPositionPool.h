// SolverPositionPool: the blocks of the wide index's longer position lists, cut from a few large chunks and
// taken again by size when a list has grown out of one; all of them go at once when the index is emptied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace TrmSetup
{

class SolverPositionPool
{
public:
    // A block of capacity positions (a power of two, at least 8).
    std::uint32_t* take(std::uint32_t capacity);
    // A block taken with capacity that no list uses any more.
    void give(std::uint32_t* block, std::uint32_t capacity);
    // Every block back: no list of this pool may be used after this.
    void clear();

private:
    static constexpr std::size_t chunkSize = 16384; // positions

    std::vector<std::unique_ptr<std::uint32_t[]>> m_chunks;
    std::uint32_t* m_next = nullptr; // the unused rest of the last chunk
    std::size_t m_left = 0;
    // Per capacity 2^k, the blocks given back, each holding the address of the next.
    std::uint32_t* m_free[32] = {};
};

} // namespace TrmSetup
