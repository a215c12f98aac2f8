// Version order of packages: "latest" above every other version; otherwise dotted pieces compared one by
// one, the shorter piece padded on the left with blanks. The "latest" text is one shared constant.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace TrmSetup
{

// +1 when version a is newer than b, -1 when older, 0 when they count as the same version.
int compareVersions(Corvane::ConstStringT<wchar_t> a, Corvane::ConstStringT<wchar_t> b);
inline int compareVersions(const Corvane::String& a, const Corvane::String& b)
{
    return compareVersions(a.getConstStr(), b.getConstStr());
}

// The keyword "latest", built at start-up and released at exit.
const Corvane::String& versionLatest();

} // namespace TrmSetup
