/*
 * Lends out the stream's raw handle by copying its value into a caller's buffer; the stream still
 * owns and closes it.
 */
#include "framework/platform/WindowsFileCommon.h"

#include <windows.h>

#include <cstring>

namespace Corvane
{

WindowsFileCommon::~WindowsFileCommon() noexcept(false) = default;

std::size_t WindowsFileCommon::getHandle(void* buffer, std::size_t size)
{
    // A null buffer only asks for the size.
    if (buffer == nullptr)
        return sizeof(HANDLE);
    if (size < sizeof(HANDLE))
        return 0;
    const HANDLE value = m_handle.get();
    std::memcpy(buffer, &value, sizeof(HANDLE));
    return sizeof(HANDLE);
}

} // namespace Corvane
