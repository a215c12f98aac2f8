// The order of environment names, as the system sorts an environment block and matches a name: the
// system's case-insensitive ordinal comparison (each UTF-16 unit upper-cased by the system's table, so
// "ab" sorts before "A_" and "\u00e4" is the name "\u00c4"). The key order of the environment maps.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

// -1, 0 or +1: the whole zero-terminated texts compared (a null String and an empty one are the empty text).
int compareEnvNames(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b);
// True when newName sorts before stored: the insertion order of the environment map.
bool envNameLessNoCase(const String& stored, const String& newName);

struct EnvNameOrder
{
    static int compare(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b) { return compareEnvNames(a, b); }
    bool operator()(const String& a, const String& b) const { return envNameLessNoCase(b, a); }
};

} // namespace Corvane
