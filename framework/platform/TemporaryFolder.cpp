/*
 * Asks the system for folder paths, enlarging the buffer when a path does not fit, and returns an
 * empty string on failure or after three tries.
 */
#include "framework/platform/TemporaryFolder.h"

#include <windows.h>

#include <vector>

#include "framework/platform/ProcessToken.h"

namespace Corvane
{

namespace
{

using TempPathCall = DWORD(WINAPI*)(DWORD, LPWSTR);

TempPathCall tempPathCall()
{
    static const TempPathCall call = []
    {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        void* const found =
            kernel != nullptr ? reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")) : nullptr;
        // Both functions have the same signature, so the choice is made once and callers need not
        // know which one they got.
        return found != nullptr ? reinterpret_cast<TempPathCall>(found) : &GetTempPathW;
    }();
    return call;
}

} // namespace

String temporaryFolder()
{
    const TempPathCall call = tempPathCall();
    DWORD needed = call(0, nullptr);
    // The variables may change between the two calls: ask again then.
    for (int attempt = 0; needed != 0 && attempt < 3; ++attempt)
    {
        std::vector<wchar_t> buffer(needed + 1);
        const DWORD length = call(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            break;
        // A length that fits leaves out the terminator and is below the buffer size. Otherwise the
        // result is the size required, which becomes needed for the next try.
        if (length < buffer.size())
        {
            const String folder(buffer.data(), length);
            return buffer[length - 1] == L'\\' ? folder : String(folder + L'\\');
        }
        needed = length;
    }
    return String();
}

String runTemporaryFolder()
{
    if (!runsElevated() || tokenUserSid() == systemSid)
        return temporaryFolder();
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const UINT length = GetSystemWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0)
            break;
        if (length < buffer.size())
        {
            const String windows(buffer.data(), length);
            return String(windows + (buffer[length - 1] == L'\\' ? L"Temp\\" : L"\\Temp\\"));
        }
        // The failed call returned the size it needs, so the next try normally fits.
        buffer.resize(length + 1);
    }
    return String();
}

} // namespace Corvane
