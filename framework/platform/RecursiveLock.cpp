#include "framework/platform/RecursiveLock.h"

#include <windows.h>

#include <utility>

#include "framework/core/DebugCheck.h"

namespace Corvane
{

void closeEvent(KernelHandle event)
{
    if (!event.isValid())
        return;
    do
        SetEvent(event.get());
    while (WaitForSingleObject(event.get(), 0) != WAIT_OBJECT_0);
}

RecursiveLock::~RecursiveLock()
{
    closeEvent(std::move(event));
}

bool RecursiveLock::isHeld() const
{
    return owner.load() == GetCurrentThreadId();
}

bool RecursiveLock::tryTake(std::uint32_t self)
{
    std::uint32_t was = 0;
    if (owner.compare_exchange_strong(was, self))
    {
        recursion = 1;
        return true;
    }
    if (was == self)
    {
        ++recursion;
        return true;
    }
    return false;
}

bool RecursiveLock::acquire(Deadline deadline)
{
    const std::uint32_t self = GetCurrentThreadId();
    for (std::uint32_t i = 0; i < spinCount; ++i)
    {
        if (tryTake(self))
            return true;
        YieldProcessor();
    }

    const std::int32_t before = waiters.fetch_add(2);
    if (before == 0)
    {
        event.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        waiters.fetch_add(1); // publishes the event
    }
    else
    {
        while ((waiters.load() & 1) == 0)
            YieldProcessor();
    }

    for (;;)
    {
        if (tryTake(self))
        {
            waiters.fetch_sub(2);
            return true;
        }
        const DWORD left = timeLeft(deadline);
        if (WaitForSingleObject(event.get(), left) == WAIT_TIMEOUT && timeLeft(deadline) == 0)
        {
            // One last attempt: the owner may have let go at the very end of the wait.
            if (tryTake(self))
            {
                waiters.fetch_sub(2);
                return true;
            }
            waiters.fetch_sub(2);
            return false;
        }
    }
}

void RecursiveLock::release()
{
    const std::uint32_t self = GetCurrentThreadId();
    if (owner.load() != self)
        return;
    CORVANE_DCHECK(recursion > 0);
    if (--recursion == 0)
    {
        // Sequentially consistent: the store of the free owner comes before the reading of waiters, so a
        // thread that registered before it is woken, and one that registers after it finds the lock free.
        owner.store(0);
        const std::int32_t w = waiters.load();
        if (w > 2 && (w & 1) != 0)
            SetEvent(event.get());
    }
}

} // namespace Corvane
