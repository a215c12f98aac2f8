// The surrogate halves of UTF-16: a high half (D800-DBFF) followed by a low half (DC00-DFFF) is one code
// point above FFFF; either half alone is an unpaired surrogate.
#pragma once

#include <cstdint>

namespace Corvane
{

constexpr bool isHighSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool isLowSurrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point of a high half followed by a low half.
constexpr std::uint32_t surrogatePairValue(std::uint32_t high, std::uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The halves of a code point from 10000 to 10FFFF.
constexpr std::uint16_t highSurrogateOf(std::uint32_t codePoint)
{
    return static_cast<std::uint16_t>(0xD800 | ((codePoint - 0x10000) >> 10));
}

constexpr std::uint16_t lowSurrogateOf(std::uint32_t codePoint)
{
    return static_cast<std::uint16_t>(0xDC00 | (codePoint & 0x3FF));
}

} // namespace Corvane
