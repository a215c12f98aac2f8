// The one text that every spelling of a path shares, for names derived from a path (the installation
// lock): the full path without trailing separators and without the "\\?\" prefix, short names replaced
// by long ones as far as the path exists, upper-cased the way the file system compares names.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

String canonicalPath(ConstStringT<wchar_t> path);

} // namespace Corvane
