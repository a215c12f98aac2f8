// The separators of Windows path text: "\" and "/" alike, and the trailing ones that name the same folder.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

inline bool isPathSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The path without trailing separators ("C:\inst\" is "C:\inst"); a root keeps its own ("\", "C:\").
ConstStringT<wchar_t> withoutTrailingSeparators(ConstStringT<wchar_t> path);
String withoutTrailingSeparators(const String& path);

} // namespace Corvane
