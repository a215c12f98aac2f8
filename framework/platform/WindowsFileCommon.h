// Common part of every stream over a system handle: the stream's name and the handle, which it owns and
// closes when destroyed.
#pragma once

#include "framework/core/String.h"
#include "framework/platform/IFileExtractHandle.h"
#include "framework/platform/KernelHandle.h"

namespace Corvane
{

class WindowsFileCommon : public IFileExtractHandle
{
public:
    // Takes the handle (null or the invalid value: none yet).
    WindowsFileCommon(void* handle, const String& name) noexcept : m_handle(handle), m_name(name) {}
    WindowsFileCommon(const WindowsFileCommon&) = delete;
    WindowsFileCommon& operator=(const WindowsFileCommon&) = delete;
    ~WindowsFileCommon() noexcept(false) override;

    std::size_t getHandle(void* buffer, std::size_t size) override;
    [[nodiscard]] const String& getName() const noexcept { return m_name; }

protected:
    KernelHandle m_handle;
    String m_name;
};

} // namespace Corvane
