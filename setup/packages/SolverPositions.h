// SolverPositions: a growing list of positions in the solver's wide index that keeps its first two inside
// itself. Most requirements match one or two packages and most names have a version or two: such a list is
// read where its owner is, without a visit to a separate heap block, which the part's walks do for every
// requirement of every package they reach. A longer list has a block of its own; either form takes 16 bytes
// in its owner, so that more owners share a cache line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace TrmSetup
{

class SolverPositions
{
public:
    SolverPositions() = default;
    SolverPositions(const SolverPositions& other) { copyFrom(other); }
    SolverPositions(SolverPositions&& other) noexcept { take(other); }
    SolverPositions& operator=(const SolverPositions& other)
    {
        if (this != &other)
        {
            SolverPositions copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    SolverPositions& operator=(SolverPositions&& other) noexcept
    {
        if (this != &other)
        {
            release();
            take(other);
        }
        return *this;
    }
    ~SolverPositions() { release(); }

    [[nodiscard]] const std::uint32_t* begin() const { return m_count <= inPlace ? m_here : m_more; }
    [[nodiscard]] const std::uint32_t* end() const { return begin() + m_count; }
    [[nodiscard]] std::size_t size() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] std::uint32_t operator[](std::size_t i) const { return begin()[i]; }

    void push_back(std::uint32_t position)
    {
        if (m_count < inPlace)
        {
            m_here[m_count++] = position;
            return;
        }
        if (m_count == inPlace || m_count == m_capacity)
            grow();
        m_more[m_count++] = position;
    }
    // Puts position at index at, moving those from there one up.
    void insert(std::size_t at, std::uint32_t position)
    {
        push_back(position);
        std::uint32_t* all = m_count <= inPlace ? m_here : m_more;
        std::rotate(all + at, all + m_count - 1, all + m_count);
    }

private:
    static constexpr std::uint32_t inPlace = 2;

    // Moves the positions to a block twice the size (the first move leaves the owner).
    void grow()
    {
        const std::uint32_t capacity = m_count <= inPlace ? 4 * inPlace : 2 * m_capacity;
        auto* more = new std::uint32_t[capacity];
        std::copy(begin(), end(), more);
        const std::uint32_t count = m_count;
        release();
        m_more = more;
        m_count = count;
        m_capacity = capacity;
    }
    void release()
    {
        if (m_count > inPlace)
            delete[] m_more;
        m_count = 0;
        m_capacity = 0;
    }
    void copyFrom(const SolverPositions& other)
    {
        if (other.m_count <= inPlace)
            std::copy(other.m_here, other.m_here + other.m_count, m_here);
        else
        {
            m_more = new std::uint32_t[other.m_count];
            std::copy(other.begin(), other.end(), m_more);
            m_capacity = other.m_count;
        }
        m_count = other.m_count;
    }
    void take(SolverPositions& other) noexcept
    {
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        if (m_count <= inPlace)
            std::copy(other.m_here, other.m_here + m_count, m_here);
        else
            m_more = other.m_more;
        other.m_count = 0;
        other.m_capacity = 0;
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
