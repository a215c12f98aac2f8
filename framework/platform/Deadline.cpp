/*
 * Fixes the end of a wait once as a tick count, so the remaining time can be asked for repeatedly;
 * the At functions do the arithmetic on a given tick count and the other two feed them
 * GetTickCount.
 */
#include "framework/platform/Deadline.h"

#include <windows.h>

namespace Corvane
{

Deadline makeDeadlineAt(std::uint32_t now, std::int32_t timeoutMs)
{
    if (timeoutMs == -1 || now == noDeadline)
        return noDeadline;
    const Deadline deadline = now + static_cast<std::uint32_t>(timeoutMs);
    // A finite deadline that lands on the "none" value is taken one tick later.
    return deadline == noDeadline ? 0 : deadline;
}

Deadline makeDeadline(std::int32_t timeoutMs)
{
    return makeDeadlineAt(GetTickCount(), timeoutMs);
}

std::uint32_t timeLeftAt(Deadline deadline, std::uint32_t now)
{
    if (deadline == noDeadline || now == noDeadline)
        return waitUnlimited;
    // With deadline 0x10 and now 0xFFFFFFF0 this gives 32, although the deadline is the smaller
    // number.
    const std::int32_t left = static_cast<std::int32_t>(deadline - now);
    return left <= 0 ? 0 : static_cast<std::uint32_t>(left);
}

std::uint32_t timeLeft(Deadline deadline)
{
    return timeLeftAt(deadline, GetTickCount());
}

} // namespace Corvane
