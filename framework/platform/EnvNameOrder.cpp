#include "framework/platform/EnvNameOrder.h"

#include <windows.h>

#include "framework/core/AsciiCase.h"

namespace Corvane
{

int compareEnvNames(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    const std::size_t la = _intr::lengthBeforeZero(a);
    const std::size_t lb = _intr::lengthBeforeZero(b);
    // The system takes no null text, also not for an empty one.
    const wchar_t* const ta = la != 0 ? a.getData() : L"";
    const wchar_t* const tb = lb != 0 ? b.getData() : L"";
    // Names are far shorter than an int counts.
    const int result = CompareStringOrdinal(ta, static_cast<int>(la), tb, static_cast<int>(lb), TRUE);
    return result - CSTR_EQUAL;
}

bool envNameLessNoCase(const String& stored, const String& newName)
{
    return compareEnvNames(newName.getConstStr(), stored.getConstStr()) < 0;
}

} // namespace Corvane
