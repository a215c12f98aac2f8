// Owner of one WinInet handle (session, connection or request): closes it with the internet library when it
// goes or is replaced; null means "no handle". Taking and replacing are atomic exchanges, so another thread
// (a watchdog) may take and close the handle while the owner's thread uses it, and it is closed once.
// Move-only.
#pragma once

#include <atomic>

namespace Corvane
{

class InternetHandle
{
public:
    InternetHandle() noexcept = default;
    explicit InternetHandle(void* value) noexcept : handle(value) {}
    InternetHandle(InternetHandle&& other) noexcept : handle(other.release()) {}
    InternetHandle& operator=(InternetHandle&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() { reset(); }

    [[nodiscard]] void* get() const noexcept { return handle.load(); }
    [[nodiscard]] bool isValid() const noexcept { return get() != nullptr; }
    // Hands the handle on without closing it; null is held afterwards.
    [[nodiscard]] void* release() noexcept { return handle.exchange(nullptr); }
    // Holds the new value and closes the one it replaced (the thread's last error stays as it was).
    void reset(void* value = nullptr) noexcept;

private:
    std::atomic<void*> handle{nullptr};
};

} // namespace Corvane
