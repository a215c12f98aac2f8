// Letter case of ASCII text: only A-Z and a-z change case, every other unit (non-ASCII letters included)
// stays as it is, whatever the C runtime's locale. Comparisons fold both texts onto lower case and compare
// units by their unsigned value.
#pragma once

#include <cstddef>
#include <type_traits>

#include "framework/core/ConstStringT.h"

namespace Corvane
{

// The unit with A-Z turned into a-z.
template <class T> constexpr T asciiLower(T c)
{
    return c >= T('A') && c <= T('Z') ? static_cast<T>(c - T('A') + T('a')) : c;
}

// The unit with a-z turned into A-Z.
template <class T> constexpr T asciiUpper(T c)
{
    return c >= T('a') && c <= T('z') ? static_cast<T>(c - T('a') + T('A')) : c;
}

namespace _intr
{
// Units before the first zero unit.
template <class T> constexpr std::size_t lengthBeforeZero(ConstStringT<T> text)
{
    std::size_t n = 0;
    while (n < text.getLength() && text[n] != 0)
        ++n;
    return n;
}
} // namespace _intr

// What a zero unit means to a comparison.
enum class ZeroUnit
{
    plain,     // a unit like any other: the lengths bound the texts
    endsUnits, // one in both texts at the same place ends the comparison of units; the lengths then decide
    endsText,  // each text ends at its first one, as a zero-terminated text does
};

// -1, 0 or +1: the first unit that differs after folding decides, else the shorter text sorts first.
template <class T>
constexpr int compareAsciiNoCase(ConstStringT<T> a, std::type_identity_t<ConstStringT<T>> b,
                                 ZeroUnit zero = ZeroUnit::plain)
{
    using Unit = std::make_unsigned_t<T>;
    const bool cut = zero == ZeroUnit::endsText;
    const std::size_t la = cut ? _intr::lengthBeforeZero(a) : a.getLength();
    const std::size_t lb = cut ? _intr::lengthBeforeZero(b) : b.getLength();
    const std::size_t common = la < lb ? la : lb;
    for (std::size_t i = 0; i < common; ++i)
    {
        const auto x = static_cast<Unit>(asciiLower(a[i]));
        const auto y = static_cast<Unit>(asciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0 && zero == ZeroUnit::endsUnits)
            break;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

// The same text but for the case of A-Z.
template <class T>
constexpr bool equalsAsciiNoCase(ConstStringT<T> a, std::type_identity_t<ConstStringT<T>> b)
{
    return a.getLength() == b.getLength() && compareAsciiNoCase(a, b) == 0;
}

// The text begins with prefix, but for the case of A-Z.
template <class T>
constexpr bool startsWithAsciiNoCase(ConstStringT<T> text, std::type_identity_t<ConstStringT<T>> prefix)
{
    return text.getLength() >= prefix.getLength() &&
           compareAsciiNoCase(ConstStringT<T>(text.getData(), prefix.getLength()), prefix) == 0;
}

} // namespace Corvane
