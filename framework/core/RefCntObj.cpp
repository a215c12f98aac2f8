/*
 * Atomic versions of the counter changes, used by addRef() and release() once bit 31 is clear,
 * plus the two flag switches.
 */
#include "framework/core/RefCntObj.h"

namespace Corvane
{

void RefCntObj::addRefShared() noexcept
{
    counter.fetch_add(1, std::memory_order_relaxed);
}

bool RefCntObj::releaseShared() noexcept
{
    // fetch_sub returns the old value, so 1 means the last holder; with embeddedFlag set it is at
    // least 0x40000000 and never matches.
    return counter.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

void RefCntObj::setMultiThreaded() noexcept
{
    counter.fetch_and(static_cast<std::int32_t>(~singleThreadFlag), std::memory_order_acq_rel);
}

void RefCntObj::setEmbedded() noexcept
{
    counter.fetch_or(static_cast<std::int32_t>(embeddedFlag), std::memory_order_acq_rel);
}

} // namespace Corvane
