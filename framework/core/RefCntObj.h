// Base of intrusively reference-counted objects: one signed 32-bit counter word. Bit 31 set = single-thread
// mode (plain arithmetic), clear = multi-thread mode (interlocked); the other bits count the holders.
// The last holder destroys the object (RefCntPtr does it through the object's virtual destructor).
#pragma once

namespace Corvane
{

class RefCntObj
{
public:
    static constexpr unsigned long singleThreadFlag = 0x80000000u;
    // Set by an owner that embeds the object in itself: a release can then never reach the last holder.
    static constexpr unsigned long embeddedFlag = 0x40000000u;

    RefCntObj() noexcept : counter(static_cast<long>(singleThreadFlag)) {}
    // A copy is a new object: no holders, single-thread mode.
    RefCntObj(const RefCntObj&) noexcept : counter(static_cast<long>(singleThreadFlag)) {}
    // Assignment never touches the counter: the holders are those of this object.
    RefCntObj& operator=(const RefCntObj&) noexcept { return *this; }

    void addRef() noexcept
    {
        if (counter < 0)
            counter = static_cast<long>(static_cast<unsigned long>(counter) + 1);
        else
            addRefShared();
    }
    // True when that was the last holder; the caller then destroys the object.
    bool release() noexcept
    {
        if (counter < 0)
        {
            const unsigned long value = static_cast<unsigned long>(counter) - 1;
            counter = static_cast<long>(value);
            return value <= singleThreadFlag;
        }
        return releaseShared();
    }
    // Switches to interlocked counting and keeps the holders; nothing switches back.
    void setMultiThreaded() noexcept;
    void setEmbedded() noexcept;

    unsigned long getRefCounter() const noexcept { return static_cast<unsigned long>(counter); }

protected:
    ~RefCntObj() = default;

private:
    void addRefShared() noexcept;
    bool releaseShared() noexcept;

    volatile long counter;
};

} // namespace Corvane
