// SolverExpensiveChoices: the choices of a greedy try whose install cost more than the cheapest candidate
// alone would, kept flat (a try notes thousands, and probes copy them): each its candidates, the one taken
// first and then the others in the order of preference, and for each candidate the present versions its
// requirements refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace TrmSetup
{

class SolverExpensiveChoices
{
public:
    [[nodiscard]] std::size_t size() const { return m_choices.size(); }
    [[nodiscard]] bool empty() const { return m_choices.empty(); }
    void clear() { truncate(0); }
    // Drops the choices from the n-th on.
    void truncate(std::size_t n);
    [[nodiscard]] std::span<const std::uint32_t> options(std::size_t e) const;
    [[nodiscard]] std::span<const std::uint32_t> pins(std::size_t e, std::size_t i) const;
    // A new last choice of y among options; then, per option in order, startPins and its pins.
    void add(std::uint32_t y, std::span<const std::uint32_t> options);
    void startPins() { m_pins.push_back({size32(m_values), size32(m_values)}); }
    void addPin(std::uint32_t v)
    {
        m_values.push_back(v);
        ++m_pins.back().second;
    }

private:
    struct Choice
    {
        std::uint32_t options; // where its candidates begin in m_values
        std::uint32_t count;
        std::uint32_t pins; // where its candidates' pin lists begin in m_pins
    };
    static std::uint32_t size32(const std::vector<std::uint32_t>& v)
    {
        return static_cast<std::uint32_t>(v.size());
    }
    std::vector<std::uint32_t> m_values;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_pins; // each a run of m_values
    std::vector<Choice> m_choices;
};

} // namespace TrmSetup
