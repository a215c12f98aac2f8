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

// The final path of what an open handle names, links followed, its volume in the form given
// (VOLUME_NAME_GUID, VOLUME_NAME_DOS or VOLUME_NAME_NT), as the system gives it (with the "\\?\" prefix);
// empty when the system gives none in that form.
String finalPathName(void* handle, unsigned long volumeForm);

} // namespace Corvane
