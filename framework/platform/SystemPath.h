// What the system allows beyond the text of a path: the short (8.3) form of an existing path, and the
// limit of a program's working folder, which has no extended form. Path text and the forms handed to
// system calls are the Windows path module's (included here).
#pragma once

#include <cstddef>

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"
#include "framework/platform/WindowsPath.h"

namespace Corvane
{

// The longest working folder a program can be started in: 258 characters without a trailing separator.
constexpr std::size_t workingFolderLimit = 258;

// The short (8.3) form of an existing path as far as the file system has short names, without a "\\?\"
// prefix; the full path itself when the system gives none.
String shortPathForm(ConstStringT<wchar_t> name);

// True when a program can be started with folder as its working folder (its full path, without trailing
// separators, is at most workingFolderLimit characters).
bool fitsWorkingFolder(ConstStringT<wchar_t> folder);

} // namespace Corvane
