#include "framework/platform/WindowsStdConsole.h"

#include <windows.h>

#include "framework/platform/FileOpenError.h"

namespace Corvane
{

WindowsStdConsole::WindowsStdConsole(int stdHandle, const String& name, bool writing) noexcept
    : WindowsConsole(INVALID_HANDLE_VALUE, name, writing), m_stdHandle(stdHandle)
{
}

std::size_t WindowsStdConsole::getHandle(void* buffer, std::size_t size)
{
    // One duplicate for the object's life: asking again hands out the same handle.
    prepareHandle();
    return WindowsConsole::getHandle(buffer, size);
}

void WindowsStdConsole::prepareHandle()
{
    if (!m_handle.isValid())
        updateHandle();
}

void WindowsStdConsole::updateHandle()
{
    static const char* const site = "Corvane::WindowsStdConsole::updateHandle";
    const HANDLE standard = GetStdHandle(static_cast<DWORD>(m_stdHandle));
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE)
    {
        // A stream the process was started without is the NUL device; a console program never makes a
        // console of its own.
        const HANDLE nul =
            CreateFileW(L"NUL", canWrite() ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (nul == INVALID_HANDLE_VALUE)
            throw FileOpenError(CORVANE_LOC(site), GetLastError(), m_name);
        m_handle.reset(nul);
        return;
    }
    HANDLE duplicate = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, standard, process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        throw FileOpenError(CORVANE_LOC(site), GetLastError(), m_name);
    m_handle.reset(duplicate);
}

} // namespace Corvane
