#include "framework/platform/RecursiveLock.h"

#include <windows.h>

#include <utility>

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

bool RecursiveLock::tryTake(std::uint32_t self)
{
    const long was = InterlockedCompareExchange(&owner, static_cast<long>(self), 0);
    if (was == 0)
    {
        recursion = 1;
        return true;
    }
    if (static_cast<std::uint32_t>(was) == self)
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

    const long before = InterlockedExchangeAdd(&waiters, 2);
    if (before == 0)
    {
        event.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        InterlockedExchangeAdd(&waiters, 1);
    }
    else
    {
        while ((waiters & 1) == 0)
            YieldProcessor();
    }

    for (;;)
    {
        if (tryTake(self))
        {
            InterlockedExchangeAdd(&waiters, -2);
            return true;
        }
        const DWORD left = timeLeft(deadline);
        if (WaitForSingleObject(event.get(), left) == WAIT_TIMEOUT && timeLeft(deadline) == 0)
        {
            // One last attempt: the owner may have let go at the very end of the wait.
            if (tryTake(self))
            {
                InterlockedExchangeAdd(&waiters, -2);
                return true;
            }
            InterlockedExchangeAdd(&waiters, -2);
            return false;
        }
    }
}

void RecursiveLock::release()
{
    const std::uint32_t self = GetCurrentThreadId();
    if (static_cast<std::uint32_t>(owner) != self)
        return;
    if (--recursion == 0)
    {
        InterlockedExchange(&owner, 0);
        const long w = waiters;
        if (w > 2 && (w & 1) != 0)
            SetEvent(event.get());
    }
}

} // namespace Corvane
