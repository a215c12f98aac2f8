// Synchronisation point: a FIFO of waiting slots that notifyOne/notifyAll signal. Slots belong to the
// waiters (usually on their stacks); the sync point only links them. add is lock-free, the rest holds the
// lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/platform/Deadline.h"
#include "framework/platform/IWaitingObject.h"
#include "framework/platform/RecursiveLock.h"

namespace Corvane
{

// One waiter's entry.
struct WaitSlot
{
    enum : long
    {
        idle = 0,
        waiting = 1,
        signalled = 2
    };

    IWaitingObject* waker = nullptr;
    std::intptr_t value = 0;
    std::atomic<long> slotState{idle};
    WaitSlot* next = nullptr;
};

class SyncPt
{
public:
    // How SyncPt::wait ends besides a signal or the deadline.
    enum WaitMode
    {
        waitSignal,
        waitSignalOrFinish,
        waitFirstWakeUp
    };

    SyncPt() = default;
    SyncPt(const SyncPt&) = delete;
    SyncPt& operator=(const SyncPt&) = delete;

    // Marks the slot waiting and queues it; InvalidParamException "Already waiting" when it waits already.
    virtual void add(WaitSlot& slot);
    // Takes a still-waiting slot out; true when it was found.
    virtual bool remove(WaitSlot& slot);
    virtual ~SyncPt() noexcept(false);
    // Signals the oldest waiting slot and returns it, or null.
    virtual WaitSlot* notifyOne();
    // Signals every waiting slot; true when there was one.
    virtual bool notifyAll();

    // The calling thread waits until the sync point signals it or the deadline passes; true when signalled.
    // waitSignalOrFinish also ends when the thread's finish bit is set, waitFirstWakeUp after any wake-up.
    static bool wait(SyncPt& point, Deadline deadline, WaitMode mode = waitSignal);

    RecursiveLock& getLock() { return lock; }

protected:
    // Moves the slots added since the last merge to the end of ready, oldest first. Called under the lock.
    void merge();
    // Unlinks the first ready slot and signals it. Called under the lock.
    WaitSlot* signalFirst();
    bool removeLocked(WaitSlot& slot);

    WaitSlot* readyHead = nullptr;
    WaitSlot* readyTail = nullptr;
    std::atomic<WaitSlot*> incoming{nullptr};
    RecursiveLock lock;
};

} // namespace Corvane
