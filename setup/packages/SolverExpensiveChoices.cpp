/*
 * Stores each choice as offsets into shared flat arrays, its candidates first and their pins
 * behind them, so cutting the arrays at one choice's offsets drops it and everything later.
 */
#include "setup/packages/SolverExpensiveChoices.h"

namespace TrmSetup
{

void SolverExpensiveChoices::add(std::uint32_t y, std::span<const std::uint32_t> options)
{
    // The options passed in must not view m_values, which may reallocate here.
    m_choices.push_back(Choice{size32(m_values), 0, static_cast<std::uint32_t>(m_pins.size())});
    m_values.push_back(y);
    for (std::uint32_t o : options)
    {
        if (o != y)
            m_values.push_back(o);
    }
    // Taking 7 from {3, 7, 9} stores 7, 3, 9 and a count of 3.
    m_choices.back().count = size32(m_values) - m_choices.back().options;
}

void SolverExpensiveChoices::truncate(std::size_t n)
{
    if (n >= m_choices.size())
        return;
    m_values.resize(m_choices[n].options);
    m_pins.resize(m_choices[n].pins);
    m_choices.resize(n);
}

std::span<const std::uint32_t> SolverExpensiveChoices::options(std::size_t e) const
{
    return {m_values.data() + m_choices[e].options, m_choices[e].count};
}

std::span<const std::uint32_t> SolverExpensiveChoices::pins(std::size_t e, std::size_t i) const
{
    const auto& run = m_pins[m_choices[e].pins + i];
    return {m_values.data() + run.first, m_values.data() + run.second};
}

} // namespace TrmSetup
