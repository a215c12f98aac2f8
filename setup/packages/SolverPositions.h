// SolverPositions: a growing list of positions in the solver's wide index that keeps its first two inside
// itself. Most requirements match one or two packages and most names have a version or two: such a list is
// read where its owner is, without a visit to a separate heap block, which the part's walks do for every
// requirement of every package they reach. A longer list has a block of its owner's pool; either form takes
// 16 bytes in its owner, so that more owners share a cache line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "setup/packages/SolverPositionPool.h"

namespace TrmSetup
{

class SolverPositions
{
public:
    SolverPositions() = default;
    // A list is moved with its owner, never copied: its block is the pool's.
    SolverPositions(const SolverPositions&) = delete;
    SolverPositions& operator=(const SolverPositions&) = delete;
    SolverPositions(SolverPositions&&) noexcept = default;
    SolverPositions& operator=(SolverPositions&&) noexcept = default;
    ~SolverPositions() = default;

    [[nodiscard]] const std::uint32_t* begin() const { return m_count <= inPlace ? m_here : m_more; }
    [[nodiscard]] const std::uint32_t* end() const { return begin() + m_count; }
    [[nodiscard]] std::size_t size() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] std::uint32_t operator[](std::size_t i) const { return begin()[i]; }

    // A longer list takes its block from pool, the same pool every time.
    void push_back(std::uint32_t position, SolverPositionPool& pool)
    {
        if (m_count < inPlace)
        {
            m_here[m_count++] = position;
            return;
        }
        if (m_count == inPlace || m_count == m_capacity)
            grow(pool);
        m_more[m_count++] = position;
    }
    // Puts position at index at, moving those from there one up.
    void insert(std::size_t at, std::uint32_t position, SolverPositionPool& pool)
    {
        push_back(position, pool);
        std::uint32_t* all = m_count <= inPlace ? m_here : m_more;
        std::rotate(all + at, all + m_count - 1, all + m_count);
    }

private:
    static constexpr std::uint32_t inPlace = 2;

    // Moves the positions to a block twice the size (the first move leaves the owner).
    void grow(SolverPositionPool& pool)
    {
        const std::uint32_t capacity = m_count <= inPlace ? 4 * inPlace : 2 * m_capacity;
        std::uint32_t* more = pool.take(capacity);
        std::copy(begin(), end(), more);
        if (m_count > inPlace)
            pool.give(m_more, m_capacity);
        m_more = more;
        m_capacity = capacity;
    }

    std::uint32_t m_count = 0;
    std::uint32_t m_capacity = 0; // of the block, once there are more than inPlace
    union
    {
        std::uint32_t m_here[inPlace] = {};
        std::uint32_t* m_more; // all of them, once there are more than inPlace
    };
};

} // namespace TrmSetup
