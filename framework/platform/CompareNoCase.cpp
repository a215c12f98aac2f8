/*
 * Orders texts by folded character values, then by length, so "ab" comes before "ABC": two equal
 * characters, then 2 < 3.
 */
#include "framework/platform/CompareNoCase.h"

#include <algorithm>

namespace Corvane
{

namespace
{

// The unsigned conversion makes char values above 127 sort after ASCII even where char is signed.
// Folding goes to lower case, so "_" (95) sorts before the letters.
template <class T> unsigned fold(T c)
{
    unsigned u = static_cast<unsigned>(static_cast<std::make_unsigned_t<T>>(c));
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

template <class T> int compare(ConstStringT<T> a, ConstStringT<T> b)
{
    const std::size_t common = std::min(a.getLength(), b.getLength());
    for (std::size_t i = 0; i < common; ++i)
    {
        const unsigned x = fold(a.getData()[i]);
        const unsigned y = fold(b.getData()[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.getLength() == b.getLength())
        return 0;
    return a.getLength() < b.getLength() ? -1 : 1;
}

} // namespace

int compareNoCase(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    return compare(a, b);
}

int compareNoCase(ConstStringT<char> a, ConstStringT<char> b)
{
    return compare(a, b);
}

} // namespace Corvane
