#include "framework/platform/RecursiveLock.h"

#include <windows.h>

namespace Corvane
{

void closeEvent(void* event)
{
    if (event == nullptr)
        return;
    do
        SetEvent(event);
    while (WaitForSingleObject(event, 0) != WAIT_OBJECT_0);
    CloseHandle(event);
}

RecursiveLock::~RecursiveLock()
{
    closeEvent(event);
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
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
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
        if (WaitForSingleObject(event, left) == WAIT_TIMEOUT && timeLeft(deadline) == 0)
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
            SetEvent(event);
    }
}

} // namespace Corvane
