/*
 * Keeps leak records in one allocated block behind a counted header that all copies of a list
 * share. The counter's sign picks the counting mode: negative values change by plain arithmetic,
 * others atomically. The last release returns the block to the allocator stored in its header.
 */
#include "framework/core/MemoryLeakList.h"

#include <atomic>

#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

namespace
{
// Sign bit set and a count of zero; the first holder makes it 0x80000001.
constexpr std::int32_t singleThreadNoHolders = static_cast<std::int32_t>(0x80000000u);
}

std::size_t MemoryLeakList::byteSize(std::size_t capacity)
{
    return sizeof(Header) + capacity * sizeof(LeakRecord);
}

MemoryLeakList::MemoryLeakList(std::size_t capacity, IRuntimeAlloc* alloc)
{
    // Bounds the whole block to 32 bits, so the multiplication in byteSize cannot wrap and the
    // capacity fits its header field.
    if (capacity > (0xFFFFFFFFu - sizeof(Header)) / sizeof(LeakRecord))
        throwOutOfMemoryException(CORVANE_LOC("Corvane::MemoryLeakList::MemoryLeakList"),
                                  static_cast<std::size_t>(-1));
    if (!alloc)
        alloc = &getDefaultAlloc();
    IRuntimeAlloc* owner = alloc;
    void* block = alloc->alloc(byteSize(capacity), owner);
    m_buf = static_cast<Header*>(block);
    m_buf->counter = singleThreadNoHolders;
    m_buf->alloc = owner;
    m_buf->capacity = static_cast<std::uint32_t>(capacity);
    m_buf->length = 0;
    addRef();
}

MemoryLeakList::MemoryLeakList(const MemoryLeakList& other) noexcept : m_buf(other.m_buf)
{
    addRef();
}

// Takes the new buffer first, so assigning a list to itself is safe.
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
MemoryLeakList& MemoryLeakList::operator=(const MemoryLeakList& other) noexcept
{
    Header* buf = other.m_buf;
    if (buf)
    {
        if (buf->counter < 0)
            ++buf->counter;
        else
            std::atomic_ref<std::int32_t>(buf->counter).fetch_add(1, std::memory_order_relaxed);
    }
    release();
    m_buf = buf;
    return *this;
}

MemoryLeakList::~MemoryLeakList()
{
    release();
}

void MemoryLeakList::addRef() noexcept
{
    if (!m_buf)
        return;
    if (m_buf->counter < 0)
        ++m_buf->counter;
    else
        std::atomic_ref<std::int32_t>(m_buf->counter).fetch_add(1, std::memory_order_relaxed);
}

void MemoryLeakList::release() noexcept
{
    Header* buf = m_buf;
    if (!buf)
        return;
    m_buf = nullptr;
    bool last;
    // With two holders 0x80000002 drops to 0x80000001 and the block stays; the next release
    // reaches 0x80000000 and is the last. The atomic branch tests the value before the
    // subtraction, hence 1.
    if (buf->counter < 0)
        last = static_cast<std::uint32_t>(--buf->counter) <= 0x80000000u;
    else
        last = std::atomic_ref<std::int32_t>(buf->counter).fetch_sub(1, std::memory_order_acq_rel) == 1;
    if (last)
        buf->alloc->dealloc(buf, byteSize(buf->capacity));
}

std::uint32_t MemoryLeakList::getHolders() const noexcept
{
    // Masks off the mode bit, so 0x80000002 and 2 both report two holders.
    return m_buf ? static_cast<std::uint32_t>(m_buf->counter) & 0x7FFFFFFFu : 0;
}

bool MemoryLeakList::add(const void* address, std::uint32_t size, std::uint32_t id) noexcept
{
    // The block never grows: a full or bufferless list refuses the record. The length sits in the
    // shared header, so every copy sees an added one.
    if (!m_buf || m_buf->length >= m_buf->capacity)
        return false;
    records()[m_buf->length++] = LeakRecord{reinterpret_cast<std::uintptr_t>(address), size, id};
    return true;
}

} // namespace Corvane
