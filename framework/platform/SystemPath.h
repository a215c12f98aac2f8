// The forms of a path that the file system calls take: the extended "\\?\" form, which the system takes
// past 260 characters, and the limit of a program's working folder, which has no such form.
#pragma once

#include <cstddef>

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

// The longest working folder a program can be started in: 258 characters without a trailing separator.
constexpr std::size_t workingFolderLimit = 258;

// The text to hand to a system call for name: its full path in the "\\?\" form ("\\?\UNC\server\share\..."
// for a share). Names already in a "\\?\" or "\\.\" form (pipes, devices), the console's names, the empty
// name and names the system cannot make full are returned as they are.
String systemPath(ConstStringT<wchar_t> name);

// The full path of name as the system resolves it (relative parts applied, "/" as "\"), or name itself
// when the system cannot make it full.
String fullPath(ConstStringT<wchar_t> name);

// name without a "\\?\" prefix: "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share".
String withoutExtendedPrefix(ConstStringT<wchar_t> name);

// The short (8.3) form of an existing path as far as the file system has short names, without a "\\?\"
// prefix; the full path itself when the system gives none.
String shortPathForm(ConstStringT<wchar_t> name);

// True when a program can be started with folder as its working folder (its full path, without trailing
// separators, is at most workingFolderLimit characters).
bool fitsWorkingFolder(ConstStringT<wchar_t> folder);

} // namespace Corvane
