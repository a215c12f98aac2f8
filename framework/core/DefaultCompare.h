// Order of single characters for the pattern matcher's set ranges: wide units unsigned,
// narrow bytes signed (0x80-0xFF sort below 0x00). Stateless.
#pragma once

namespace Corvane
{

template <class T> struct DefaultCompare;

template <> struct DefaultCompare<wchar_t>
{
    [[nodiscard]] static constexpr int compare(wchar_t a, wchar_t b)
    {
        unsigned ua = static_cast<unsigned short>(a), ub = static_cast<unsigned short>(b);
        return ua < ub ? -1 : (ua > ub ? 1 : 0);
    }
    [[nodiscard]] static constexpr bool less(wchar_t a, wchar_t b) { return compare(a, b) < 0; }
};

template <> struct DefaultCompare<char>
{
    [[nodiscard]] static constexpr int compare(char a, char b)
    {
        // Signed on purpose: bytes above 0x7F order before ASCII.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse)
        int sa = static_cast<signed char>(a), sb = static_cast<signed char>(b);
        return sa < sb ? -1 : (sa > sb ? 1 : 0);
    }
    [[nodiscard]] static constexpr bool less(char a, char b) { return compare(a, b) < 0; }
};

} // namespace Corvane
