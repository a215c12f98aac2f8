#include "framework/platform/SystemLibraries.h"

#include <windows.h>

#include <delayimp.h>

#include <cstddef>

#include "framework/core/ErrNoException.h"

namespace Corvane
{

namespace
{

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

// Set when the search flags of LoadLibraryExW are known to the system.
bool searchFlags = false;

// Delay-loaded libraries: taken from the system folder instead of the default search.
FARPROC WINAPI loadDelayed(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr)
        return nullptr;
    wchar_t name[MAX_PATH];
    std::size_t n = 0;
    for (; info->szDll[n] != 0; ++n)
    {
        if (n + 1 == MAX_PATH)
            return nullptr;
        name[n] = static_cast<unsigned char>(info->szDll[n]);
    }
    name[n] = 0;
    return reinterpret_cast<FARPROC>(loadSystemLibrary(name));
}

void NTAPI onProcessAttach(PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return;
    restrictLibrarySearch();
    __pfnDliNotifyHook2 = &loadDelayed;
}

} // namespace

String systemFolderFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH)
        throw ErrNoException(CORVANE_LOC("Corvane::systemFolderFile"), GetLastError());
    return String(String(folder, n) + L'\\' + name);
}

void* loadSystemLibrary(const wchar_t* name) noexcept
{
    wchar_t path[2 * MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH + 1);
    const std::size_t length = static_cast<std::size_t>(lstrlenW(name));
    if (n == 0 || n > MAX_PATH || n + 1 + length >= std::size_t{2} * MAX_PATH)
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    path[n] = L'\\';
    lstrcpyW(path + n + 1, name);
    // Without the search flags, the altered search starts the imports' search in the system folder.
    return LoadLibraryExW(path, nullptr,
                          searchFlags ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool restrictLibrarySearch() noexcept
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto call = kernel != nullptr
                          ? reinterpret_cast<SetDefaultDllDirectoriesCall>(
                                reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                          : nullptr;
    searchFlags = call != nullptr && call(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return searchFlags;
}

} // namespace Corvane

// The loader calls the callbacks of this section when the process starts, before the C runtime's own
// (".CRT$XLC") and before every static constructor. The platform library's link options name it, so
// every program keeps it.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK corvaneLibrarySearch =
    Corvane::onProcessAttach;
