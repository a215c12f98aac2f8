// Small recursive lock: spins on a compare-and-swap of the owner's thread id, then waits on an auto-reset
// event that the first contending thread creates. The lock owns its event.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/platform/Deadline.h"
#include "framework/platform/KernelHandle.h"

namespace Corvane
{

class RecursiveLock
{
public:
    RecursiveLock() noexcept = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;
    ~RecursiveLock();

    // True when taken; false when the deadline passed first.
    bool acquire(Deadline deadline = noDeadline);
    void release();

    [[nodiscard]] std::uint32_t getOwner() const { return owner.load(); }
    // True when the calling thread holds the lock.
    [[nodiscard]] bool isHeld() const;
    [[nodiscard]] std::uint32_t getRecursion() const { return recursion; }

    // Holds the lock for a scope.
    class Hold
    {
    public:
        explicit Hold(RecursiveLock& l) : lock(l) { lock.acquire(); }
        ~Hold() { lock.release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        RecursiveLock& lock;
    };

private:
    bool tryTake(std::uint32_t self);

    // The holder's thread id, 0 when free.
    std::atomic<std::uint32_t> owner{0};
    std::uint32_t recursion = 0;
    // 2 for every waiting thread, plus 1 once the event exists.
    std::atomic<std::int32_t> waiters{0};
    std::uint32_t spinCount = 1000;
    // Made by the first waiter, which then sets bit 0 of waiters: read only after seeing that bit.
    KernelHandle event;
};

// Sets the event and makes zero-time waits until one succeeds (every waiter has been let go), then closes it.
void closeEvent(KernelHandle event);

} // namespace Corvane
