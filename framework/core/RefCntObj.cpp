#include "framework/core/RefCntObj.h"

#include <windows.h>

namespace Corvane
{

static_assert(sizeof(long) == sizeof(LONG), "the counter is a 32-bit interlocked word");

void RefCntObj::addRefShared() noexcept
{
    InterlockedIncrement(&counter);
}

bool RefCntObj::releaseShared() noexcept
{
    return InterlockedDecrement(&counter) == 0;
}

void RefCntObj::setMultiThreaded() noexcept
{
    InterlockedAnd(&counter, static_cast<LONG>(~singleThreadFlag));
}

void RefCntObj::setEmbedded() noexcept
{
    InterlockedOr(&counter, static_cast<LONG>(embeddedFlag));
}

} // namespace Corvane
