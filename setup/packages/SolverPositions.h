// SolverPositions: a growing list of positions in the solver's wide index that keeps its first two inside
// itself. Most requirements match one or two packages and most names have a version or two: such a list is
// read where its owner is, without a visit to a separate heap block, which the part's walks do for every
// requirement of every package they reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TrmSetup
{

class SolverPositions
{
public:
    [[nodiscard]] const std::uint32_t* begin() const { return m_count <= inPlace ? m_here : m_more.data(); }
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
        if (m_count == inPlace)
            m_more.assign(m_here, m_here + inPlace);
        m_more.push_back(position);
        ++m_count;
    }

private:
    static constexpr std::uint32_t inPlace = 2;
    std::uint32_t m_count = 0;
    std::uint32_t m_here[inPlace] = {};
    std::vector<std::uint32_t> m_more; // all of them, once there are more than inPlace
};

} // namespace TrmSetup
