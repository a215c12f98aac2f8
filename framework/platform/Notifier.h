// A waker that records a wake-up (value and flag) and wakes the thread that made it, so one thread can
// wait on several sync points and learn which one signalled.
#pragma once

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

    [[nodiscard]] bool isSignalled() const { return signalled; }
    [[nodiscard]] std::intptr_t getValue() const { return value; }
    void reset()
    {
        signalled = false;
        value = 0;
    }
    [[nodiscard]] Thread& getOwner() const { return *owner; }

private:
    volatile std::intptr_t value = 0;
    volatile bool signalled = false;
    Thread* owner;
};

} // namespace Corvane
