#include "tools/knowpath/LibrarySearch.h"

#include <windows.h>

namespace TrmTools
{

namespace
{

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

void NTAPI onProcessAttach(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        restrictLibrarySearch();
}

} // namespace

bool restrictLibrarySearch() noexcept
{
    // Looked up by name: an import of it would keep the program from starting where the system lacks it.
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto call = kernel != nullptr
                          ? reinterpret_cast<SetDefaultDllDirectoriesCall>(
                                reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                          : nullptr;
    return call != nullptr && call(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

} // namespace TrmTools

// The loader calls the callbacks of this section when the process starts, before the C runtime's own
// (".CRT$XLC") and before every static constructor. The library's link options name it, so every program
// keeps it.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK trmToolsLibrarySearch =
    TrmTools::onProcessAttach;
