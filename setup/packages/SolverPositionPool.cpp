/*
 * Serves a block from the free list of its capacity, linked through the blocks' own first bytes,
 * and otherwise cuts it from the current chunk.
 */
#include "setup/packages/SolverPositionPool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace TrmSetup
{

namespace
{

// The k of a capacity 2^k.
std::size_t sizeClass(std::uint32_t capacity)
{
    return static_cast<std::size_t>(std::countr_zero(capacity)) % 32;
}

} // namespace

std::uint32_t* SolverPositionPool::take(std::uint32_t capacity)
{
    const std::size_t k = sizeClass(capacity);
    if (std::uint32_t* block = m_free[k])
    {
        // Unlinks the head; memcpy because the link is a pointer stored in uint32_t storage.
        std::memcpy(&m_free[k], block, sizeof block);
        return block;
    }
    // Above 4096 positions a block gets its own chunk; m_next keeps pointing into the shared one.
    if (capacity > chunkSize / 4)
    {
        m_chunks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(capacity));
        return m_chunks.back().get();
    }
    // The old chunk's rest, fewer than 4096 positions, stays unused until clear.
    if (m_left < capacity)
    {
        m_chunks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(chunkSize));
        m_next = m_chunks.back().get();
        m_left = chunkSize;
    }
    std::uint32_t* block = m_next;
    m_next += capacity;
    m_left -= capacity;
    return block;
}

void SolverPositionPool::give(std::uint32_t* block, std::uint32_t capacity)
{
    const std::size_t k = sizeClass(capacity);
    std::memcpy(block, &m_free[k], sizeof block);
    m_free[k] = block;
}

void SolverPositionPool::clear()
{
    m_chunks.clear();
    m_next = nullptr;
    m_left = 0;
    std::fill(std::begin(m_free), std::end(m_free), nullptr);
}

} // namespace TrmSetup
