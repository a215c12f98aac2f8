#include "framework/platform/WindowsFileCommon.h"

#include <windows.h>

#include <cstring>

namespace Corvane
{

void* const WindowsFileCommon::invalidHandle = INVALID_HANDLE_VALUE;

WindowsFileCommon::~WindowsFileCommon() noexcept(false)
{
    replaceHandle(INVALID_HANDLE_VALUE);
}

std::size_t WindowsFileCommon::getHandle(void* buffer, std::size_t size)
{
    if (buffer == nullptr)
        return sizeof(HANDLE);
    if (size < sizeof(HANDLE))
        return 0;
    std::memcpy(buffer, &m_handle, sizeof(HANDLE));
    return sizeof(HANDLE);
}

void WindowsFileCommon::replaceHandle(void* handle) noexcept
{
    if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = handle;
}

} // namespace Corvane
