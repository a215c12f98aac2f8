#include "framework/platform/InternetHandle.h"

#include <windows.h>
#include <wininet.h>

#include "framework/core/DebugCheck.h"

namespace Corvane
{

void InternetHandle::reset(void* value) noexcept
{
    void* const old = handle.exchange(value);
    // Taking the held handle again would keep it after closing it.
    CORVANE_DCHECK(value == nullptr || value != old);
    if (old == nullptr)
        return;
    const DWORD error = GetLastError();
    InternetCloseHandle(old);
    SetLastError(error);
}

} // namespace Corvane
