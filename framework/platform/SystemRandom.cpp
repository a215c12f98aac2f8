/*
 * Draws 32-bit random values from a system function that is looked up at run time. The lookup
 * happens once, on the first request, and its outcome, a function pointer or an error code, is
 * kept until the program ends. A failed lookup is therefore not repeated, and later requests raise
 * the same error.
 */
#include "framework/platform/SystemRandom.h"

#include <windows.h>

#include "framework/core/ErrNoException.h"
#include "framework/platform/SystemLibraries.h"

namespace Corvane
{

namespace
{

// BCryptGenRandom and RtlNtStatusToDosError.
using GenRandomCall = LONG(WINAPI*)(void*, unsigned char*, ULONG, ULONG);
using StatusErrorCall = ULONG(WINAPI*)(LONG);

// BCRYPT_USE_SYSTEM_PREFERRED_RNG: no algorithm handle.
constexpr ULONG systemPreferredGenerator = 0x00000002;

struct Generator
{
    GenRandomCall call = nullptr;
    // Why it could not be bound.
    DWORD error = ERROR_SUCCESS;
};

const Generator& generator()
{
    static const Generator bound = []
    {
        Generator found;
        void* const library = loadSystemLibrary(L"bcrypt.dll");
        if (library != nullptr)
            found.call = reinterpret_cast<GenRandomCall>(
                reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), "BCryptGenRandom")));
        // Read straight after the failed load or lookup, before another system call can replace
        // the last error.
        if (found.call == nullptr)
            found.error = GetLastError();
        return found;
    }();
    return bound;
}

DWORD errorOfStatus(LONG status)
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto call = ntdll != nullptr ? reinterpret_cast<StatusErrorCall>(reinterpret_cast<void*>(
                                             GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                                       : nullptr;
    // Without the translating function the particular status is lost and the exception carries
    // ERROR_GEN_FAILURE.
    return call != nullptr ? call(status) : ERROR_GEN_FAILURE;
}

} // namespace

std::uint32_t systemRandom32()
{
    static const char* const site = "Corvane::systemRandom32";
    const Generator& bound = generator();
    if (bound.call == nullptr)
        throw ErrNoWithDescException(CORVANE_LOC(site), bound.error,
                                     String(L"Unable to get random numbers from the system"));
    std::uint32_t value = 0;
    const LONG status =
        bound.call(nullptr, reinterpret_cast<unsigned char*>(&value), sizeof value, systemPreferredGenerator);
    // A status with its top bit set is negative as a LONG and counts as failed: 0xC0000001 raises,
    // 0 passes.
    if (status < 0)
        throw ErrNoWithDescException(CORVANE_LOC(site), errorOfStatus(status),
                                     String(L"Unable to get random numbers from the system"));
    return value;
}

} // namespace Corvane
