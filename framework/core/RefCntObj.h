// Base of intrusively reference-counted objects: one signed 32-bit counter word. Bit 31 set = single-thread
// mode (plain arithmetic), clear = multi-thread mode (interlocked); the other bits count the holders.
// The last holder destroys the object (RefCntPtr does it through the object's virtual destructor).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/DebugCheck.h"

namespace Corvane
{

class RefCntObj
{
public:
    static constexpr unsigned long singleThreadFlag = 0x80000000u;
    // Set by an owner that embeds the object in itself: a release can then never reach the last holder.
    static constexpr unsigned long embeddedFlag = 0x40000000u;

    RefCntObj() noexcept : counter(static_cast<std::int32_t>(singleThreadFlag)) {}
    // A copy is a new object: no holders, single-thread mode.
    RefCntObj(const RefCntObj&) noexcept : counter(static_cast<std::int32_t>(singleThreadFlag)) {}
    // Assignment never touches the counter: the holders are those of this object.
    RefCntObj& operator=(const RefCntObj&) noexcept { return *this; }

    // In single-thread mode only one thread touches the counter, so a plain read and write suffice.
    void addRef() noexcept
    {
        const std::int32_t value = counter.load(std::memory_order_relaxed);
        if (value < 0)
            counter.store(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1),
                          std::memory_order_relaxed);
        else
            addRefShared();
    }
    // True when that was the last holder; the caller then destroys the object.
    bool release() noexcept
    {
        const std::int32_t value = counter.load(std::memory_order_relaxed);
        // The caller's own hold is counted: a release without one would take another holder's.
        CORVANE_DCHECK((static_cast<std::uint32_t>(value) & ~(singleThreadFlag | embeddedFlag)) != 0);
        if (value < 0)
        {
            const std::uint32_t less = static_cast<std::uint32_t>(value) - 1;
            counter.store(static_cast<std::int32_t>(less), std::memory_order_relaxed);
            return less <= singleThreadFlag;
        }
        return releaseShared();
    }
    // Switches to interlocked counting and keeps the holders; nothing switches back.
    void setMultiThreaded() noexcept;
    void setEmbedded() noexcept;

    unsigned long getRefCounter() const noexcept
    {
        return static_cast<std::uint32_t>(counter.load(std::memory_order_relaxed));
    }

protected:
    ~RefCntObj() = default;

private:
    void addRefShared() noexcept;
    bool releaseShared() noexcept;

    std::atomic<std::int32_t> counter;
};

} // namespace Corvane
