/*
 * Waiters push their slots onto an atomic stack without the lock; a signaller or remover takes the
 * lock, moves that stack into the ready list in arrival order and works there. A slot's state goes
 * from waiting to signalled through a signal, or back to idle through removal. The static wait
 * ties this to the thread's wake-up and unlinks its stack slot before it returns or raises.
 */
#include "framework/platform/SyncPt.h"

#include "framework/core/DebugCheck.h"
#include "framework/core/InvalidParamException.h"
#include "framework/platform/Thread.h"

namespace Corvane
{

SyncPt::~SyncPt() noexcept(false) {}

void SyncPt::add(WaitSlot& slot)
{
    if (slot.slotState.load() == WaitSlot::waiting)
        throw InvalidParamException(CORVANE_LOC("Corvane::SyncPt::add"), 1, String(L"Already waiting"));
    slot.slotState.store(WaitSlot::waiting);
    // A failed exchange reloads head with the current top, so next is set again on each try before
    // the slot is published.
    WaitSlot* head = incoming.load();
    do
        slot.next = head;
    while (!incoming.compare_exchange_weak(head, &slot));
}

void SyncPt::merge()
{
    CORVANE_DCHECK(lock.isHeld()); // ready is the lock holder's
    WaitSlot* taken = incoming.exchange(nullptr);
    // The stack holds the newest first: reverse it.
    WaitSlot* reversed = nullptr;
    // The newest slot heads the stack and ends up last after the reversal. Adding A, B, C gives
    // the stack C, B, A; reversed it is A, B, C, and C becomes the new tail.
    WaitSlot* last = taken;
    while (taken != nullptr)
    {
        WaitSlot* next = taken->next;
        taken->next = reversed;
        reversed = taken;
        taken = next;
    }
    if (reversed == nullptr)
        return;
    if (readyTail != nullptr)
        readyTail->next = reversed;
    else
        readyHead = reversed;
    readyTail = last;
}

bool SyncPt::removeLocked(WaitSlot& slot)
{
    WaitSlot* prev = nullptr;
    for (WaitSlot* s = readyHead; s != nullptr; prev = s, s = s->next)
    {
        if (s != &slot)
            continue;
        if (prev != nullptr)
            prev->next = s->next;
        else
            readyHead = s->next;
        if (readyTail == s)
            readyTail = prev;
        s->next = nullptr;
        // Only a waiting slot returns to idle; idle also allows it to be added again.
        if (s->slotState.load() == WaitSlot::waiting)
            s->slotState.store(WaitSlot::idle);
        return true;
    }
    return false;
}

bool SyncPt::remove(WaitSlot& slot)
{
    RecursiveLock::Hold hold(lock);
    // The slot may still be on the incoming stack, where removeLocked does not look.
    merge();
    return removeLocked(slot);
}

WaitSlot* SyncPt::signalFirst()
{
    CORVANE_DCHECK(lock.isHeld()); // a waiter frees its slot only after taking the lock
    WaitSlot* slot = readyHead;
    if (slot == nullptr)
        return nullptr;
    // The slot is unlinked before its state changes and its waker runs, so the ready list is
    // already consistent when the wake-up happens.
    readyHead = slot->next;
    if (readyHead == nullptr)
        readyTail = nullptr;
    slot->next = nullptr;
    slot->slotState.store(WaitSlot::signalled);
    if (slot->waker != nullptr)
        slot->waker->wakeUp(slot->value);
    return slot;
}

WaitSlot* SyncPt::notifyOne()
{
    RecursiveLock::Hold hold(lock);
    merge();
    return signalFirst();
}

bool SyncPt::notifyAll()
{
    RecursiveLock::Hold hold(lock);
    // Merged once: a slot added while the loop runs stays on the incoming stack for a later call.
    merge();
    bool any = false;
    while (signalFirst() != nullptr)
        any = true;
    return any;
}

bool SyncPt::wait(SyncPt& point, Deadline deadline, WaitMode mode)
{
    Thread& self = Thread::current();
    WaitSlot slot;
    slot.waker = &self;
    slot.value = 0;
    point.add(slot);
    try
    {
        for (;;)
        {
            // The state is tested before each sleep, so a signal that came right after add is seen
            // at once. A wake-up without a signal just leads to another round with the remaining
            // time, unless the mode ends the wait there.
            if (slot.slotState.load() == WaitSlot::signalled)
                break;
            if (mode == waitSignalOrFinish && Thread::canFinish())
                break;
            if (!self.waitWake(timeLeft(deadline)))
                break;
            if (mode == waitFirstWakeUp)
                break;
        }
    }
    catch (...)
    {
        // The slot lives on this stack frame, so it must be unlinked before the exception leaves.
        point.remove(slot);
        throw;
    }
    // Under the lock: a signaller that is still busy with the slot has let it go afterwards.
    point.remove(slot);
    // The state is read again because a signal may arrive between the timeout and the removal;
    // such a wait still counts as signalled.
    return slot.slotState.load() == WaitSlot::signalled;
}

} // namespace Corvane
