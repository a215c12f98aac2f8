// Owner of one kernel handle (file, pipe, event, mutex, mapping, process, thread): closes it when it goes or
// is replaced. Null and the invalid value (INVALID_HANDLE_VALUE, all bits set) both mean "no handle" and are
// never closed; get() returns the value as it was taken. Move-only; a handle handed on to another owner
// (a child, a peer, another object) leaves with release().
#pragma once

#include <cstdint>

namespace Corvane
{

class KernelHandle
{
public:
    KernelHandle() noexcept = default;
    explicit KernelHandle(void* value) noexcept : handle(value) {}
    KernelHandle(KernelHandle&& other) noexcept : handle(other.release()) {}
    KernelHandle& operator=(KernelHandle&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    ~KernelHandle() { reset(); }

    // The held value: a handle, null or the invalid value.
    [[nodiscard]] void* get() const noexcept { return handle; }
    // True when a handle is held.
    [[nodiscard]] bool isValid() const noexcept { return isHandle(handle); }
    // Hands the value on without closing it; null is held afterwards.
    [[nodiscard]] void* release() noexcept
    {
        void* const value = handle;
        handle = nullptr;
        return value;
    }
    // Closes the held handle, then holds the new value. The thread's last error stays as it was, so a message
    // built after the close still reads the error of the call that failed.
    void reset(void* value = nullptr) noexcept;

    // Neither null nor the invalid value.
    [[nodiscard]] static bool isHandle(const void* value) noexcept
    {
        return value != nullptr && value != invalidValue();
    }
    // INVALID_HANDLE_VALUE.
    [[nodiscard]] static void* invalidValue() noexcept
    {
        return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
    }

private:
    void* handle = nullptr;
};

} // namespace Corvane
