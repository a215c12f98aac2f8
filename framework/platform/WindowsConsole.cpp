#include "framework/platform/WindowsConsole.h"

#include <windows.h>

#include <cstring>

#include "framework/platform/FileIOError.h"

namespace Corvane
{

std::size_t WindowsConsole::systemRead(void* buffer, std::size_t size, const char* site)
{
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, static_cast<DWORD>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), &got, nullptr))
    {
        const DWORD error = GetLastError();
        // A redirected standard input ends like a file or a pipe.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
            return 0;
        throw FileIOError(CodeLocation{site, __LINE__, site}, error, m_name);
    }
    return got;
}

std::size_t WindowsConsole::read(void* buffer, std::size_t size)
{
    prepareHandle();
    if (m_held != 0)
    {
        const std::size_t n = size < m_held ? size : m_held;
        std::memcpy(buffer, m_peek, n);
        std::memmove(m_peek, m_peek + n, m_held - n);
        m_held -= static_cast<std::uint32_t>(n);
        return n;
    }
    if (size == 0)
        return 0;
    return systemRead(buffer, size, "Corvane::WindowsConsole::read");
}

std::size_t WindowsConsole::write(const void* buffer, std::size_t size)
{
    prepareHandle();
    DWORD put = 0;
    if (!WriteFile(m_handle, buffer, static_cast<DWORD>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), &put,
                   nullptr))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsConsole::write"), GetLastError(), m_name);
    return put;
}

std::size_t WindowsConsole::peek(void* buffer, std::size_t size)
{
    prepareHandle();
    const std::size_t n = size < peekSize ? size : peekSize;
    if (m_held < n)
        m_held += static_cast<std::uint32_t>(
            systemRead(m_peek + m_held, n - m_held, "Corvane::WindowsConsole::peek"));
    const std::size_t copied = n < m_held ? n : m_held;
    std::memcpy(buffer, m_peek, copied);
    return copied;
}

bool WindowsConsole::dataReady()
{
    prepareHandle();
    return m_held != 0 || WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0;
}

} // namespace Corvane
