// Checked size arithmetic of the allocators and containers: results saturate at the largest size instead of
// wrapping, so an impossible request stays impossible and is refused by the allocator that sees it.
#pragma once

#include <cstddef>
#include <limits>

namespace Corvane::_intr
{

inline constexpr std::size_t maxSize = std::numeric_limits<std::size_t>::max();

[[nodiscard]] inline std::size_t mulSize(std::size_t a, std::size_t b)
{
    std::size_t r;
    return __builtin_mul_overflow(a, b, &r) ? maxSize : r;
}

[[nodiscard]] inline std::size_t addSize(std::size_t a, std::size_t b)
{
    std::size_t r;
    return __builtin_add_overflow(a, b, &r) ? maxSize : r;
}

// Rounded up to a multiple of the pointer size (the alignment of owner words).
[[nodiscard]] inline std::size_t roundToPointer(std::size_t size)
{
    return addSize(size, sizeof(void*) - 1) & ~(sizeof(void*) - 1);
}

} // namespace Corvane::_intr
