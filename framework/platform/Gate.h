// A sync point with a state: while closed, waiters queue; opening signals them all, and a waiter that comes
// to an open gate is signalled at once. A thread's join point is one.
#pragma once

#include <atomic>

#include "framework/platform/SyncPt.h"

namespace Corvane
{

class Gate : public SyncPt
{
public:
    enum : long
    {
        open = 0,
        closed = 1
    };

    explicit Gate(bool closedAtStart = false) : gateState(closedAtStart ? closed : open) {}

    void add(WaitSlot& slot) override;

    // Opens the gate and signals every waiter.
    void openGate();
    void closeGate();
    [[nodiscard]] bool isOpen() const { return gateState.load() == open; }

private:
    std::atomic<long> gateState;
};

} // namespace Corvane
