#include "framework/core/KeyOrder.h"

#include <cstdint>

#include "framework/core/AsciiCase.h"

namespace Corvane
{

int StringNoCaseOrder::compare(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    return compareAsciiNoCase(a, b, ZeroUnit::endsUnits);
}

int compareEnvNames(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    // The system's order of an environment block folds onto upper case, so "AB" sorts before "A_".
    const std::size_t la = _intr::lengthBeforeZero(a);
    const std::size_t lb = _intr::lengthBeforeZero(b);
    const std::size_t common = la < lb ? la : lb;
    for (std::size_t i = 0; i < common; ++i)
    {
        const auto x = static_cast<std::uint16_t>(asciiUpper(a[i]));
        const auto y = static_cast<std::uint16_t>(asciiUpper(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

bool envNameLessNoCase(const String& stored, const String& newName)
{
    return compareEnvNames(newName.getConstStr(), stored.getConstStr()) < 0;
}

} // namespace Corvane
