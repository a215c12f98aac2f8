// Where the small tools load libraries from: the system folder only. Every program linked with the knowpath
// library restricts its library search when the loader starts it, before the C runtime and the program's own
// start-up run, so no library is taken from the program's folder or the current folder.
#pragma once

namespace TrmTools
{

// Restricts the library search of the process to the system folder (SetDefaultDllDirectories). False where
// the system lacks the call (Windows 7 without its update); the search then stays as it was.
bool restrictLibrarySearch() noexcept;

} // namespace TrmTools
