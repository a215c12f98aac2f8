// A waker that records a wake-up (value and flag) and wakes the thread that made it, so one thread can
// wait on several sync points and learn which one signalled.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/platform/IWaitingObject.h"

namespace Corvane
{

class Thread;

class Notifier : public IWaitingObject
{
public:
    // Belongs to the calling thread (Thread::current).
    Notifier();

    void wakeUp(std::intptr_t value) override;

    [[nodiscard]] bool isSignalled() const { return signalled.load(); }
    [[nodiscard]] std::intptr_t getValue() const { return value.load(); }
    void reset()
    {
        signalled.store(false);
        value.store(0);
    }
    [[nodiscard]] Thread& getOwner() const { return *owner; }

private:
    // Stored before signalled, so a thread that sees the flag reads the value of that wake-up.
    std::atomic<std::intptr_t> value{0};
    std::atomic<bool> signalled{false};
    Thread* owner;
};

} // namespace Corvane
