// Where every program of the framework loads libraries from: the system folder only. The loader runs
// the restriction before the program's own start-up, so no library is taken from the program's folder or
// the current folder; libraries bound at their first call (WinInet) come from the system folder by name.
#pragma once

#include "framework/core/String.h"

namespace Corvane
{

// The full name of a file of the system folder (GetSystemDirectoryW); ErrNoException when the folder
// cannot be had.
String systemFolderFile(const wchar_t* name);

// Loads a library of the system folder by its full name; its own imports come from there too. Null on
// failure (the system's last error tells why).
void* loadSystemLibrary(const wchar_t* name) noexcept;

// Restricts the library search of the process to the system folder (SetDefaultDllDirectories). False
// where the system lacks the call (Windows 7 without its update); the search then stays as it was.
bool restrictLibrarySearch() noexcept;

} // namespace Corvane
