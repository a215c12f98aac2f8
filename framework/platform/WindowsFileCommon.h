// Common part of every stream over a system handle: the stream's name and the handle, which it owns and
// closes when destroyed.
#pragma once

#include "framework/core/String.h"
#include "framework/platform/IFileExtractHandle.h"

namespace Corvane
{

class WindowsFileCommon : public IFileExtractHandle
{
public:
    // The system's invalid handle value (all bits set).
    static void* const invalidHandle;

    WindowsFileCommon(void* handle, const String& name) noexcept : m_handle(handle), m_name(name) {}
    WindowsFileCommon(const WindowsFileCommon&) = delete;
    WindowsFileCommon& operator=(const WindowsFileCommon&) = delete;
    ~WindowsFileCommon() noexcept(false) override;

    std::size_t getHandle(void* buffer, std::size_t size) override;
    [[nodiscard]] const String& getName() const noexcept { return m_name; }

protected:
    // Closes the held handle (when valid) and holds the new one.
    void replaceHandle(void* handle) noexcept;

    void* m_handle;
    String m_name;
};

} // namespace Corvane
