// The UTF-8 encoder of the framework: code points, and UTF-16 text in which a valid surrogate pair is one
// four-byte sequence and every other unit is encoded by itself (an unpaired surrogate as its three bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/core/Utf16Surrogates.h"

namespace Corvane
{

// Bytes of the UTF-8 form of one code point or unit (1 to 4).
constexpr int utf8Length(std::uint32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of one code point (up to 10FFFF) to out; returns its length.
inline int encodeUtf8(std::uint32_t codePoint, unsigned char* out)
{
    if (codePoint < 0x80)
    {
        out[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800)
    {
        out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000)
    {
        out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// The UTF-8 form of n UTF-16 units: its length, and with Write its bytes in out (room for that length).
template <bool Write> std::size_t encodeUtf8Units(const wchar_t* text, std::size_t n, unsigned char* out)
{
    std::size_t pos = 0;
    std::size_t i = 0;
    while (i < n)
    {
        std::uint32_t c = static_cast<std::uint16_t>(text[i]);
        if (c < 0x80)
        {
            // ASCII runs four units at a time.
            while (n - i >= 4)
            {
                std::uint64_t word;
                std::memcpy(&word, text + i, 8);
                if (word & 0xFF80FF80FF80FF80ull)
                    break;
                if constexpr (Write)
                    for (int k = 0; k < 4; ++k)
                        out[pos + k] = static_cast<unsigned char>(text[i + k]);
                pos += 4;
                i += 4;
            }
            while (i < n && static_cast<std::uint16_t>(text[i]) < 0x80)
            {
                if constexpr (Write)
                    out[pos] = static_cast<unsigned char>(text[i]);
                ++pos;
                ++i;
            }
            continue;
        }
        ++i;
        if (isHighSurrogate(c) && i < n && isLowSurrogate(static_cast<std::uint16_t>(text[i])))
            c = surrogatePairValue(c, static_cast<std::uint16_t>(text[i++]));
        if constexpr (Write)
            pos += static_cast<std::size_t>(encodeUtf8(c, out + pos));
        else
            pos += static_cast<std::size_t>(utf8Length(c));
    }
    return pos;
}

} // namespace Corvane
