// The one text that every spelling of a path shares, for names derived from a path (the installation
// lock), whether the path exists, was removed or was made again: the system's final path of its deepest
// existing head (links followed, short names long, the volume named by its GUID where it has one), the rest
// as the system makes a name full (relative parts applied, one separator, trailing dots and blanks
// dropped), upper-cased the way the file system compares names. Without any existing head: the full path
// without the "\\?\" prefix, upper-cased.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

String canonicalPath(ConstStringT<wchar_t> path);

} // namespace Corvane
