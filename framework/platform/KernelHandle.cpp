#include "framework/platform/KernelHandle.h"

#include <windows.h>

#include "framework/core/DebugCheck.h"

namespace Corvane
{

void KernelHandle::reset(void* value) noexcept
{
    // Taking the held handle again would keep it after closing it.
    CORVANE_DCHECK(!isHandle(value) || value != handle);
    void* const old = handle;
    handle = value;
    if (!isHandle(old))
        return;
    const DWORD error = GetLastError();
    CloseHandle(old);
    SetLastError(error);
}

} // namespace Corvane
