/*
 * Serves blocks from one buffer by moving a single mark, used: alloc rounds it up to a pointer
 * boundary and sets it behind the new block, and dealloc moves it back to the start of a block.
 * Both must round in the same way, since dealloc recognises the top block by repeating the
 * rounding.
 */
#include "framework/core/AllocInBuffer.h"

#include <cstdint>
#include <typeinfo>

#include "framework/core/SizeArith.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

AllocInBuffer::AllocInBuffer(void* buf, std::size_t size) noexcept
    : buffer(static_cast<unsigned char*>(buf)), used(0), bufferSize(size)
{
}

void* AllocInBuffer::alloc(std::size_t size, IRuntimeAlloc*& owner)
{
    void* block = alloc(size);
    owner = this;
    return block;
}

void* AllocInBuffer::alloc(std::size_t size)
{
    // Offset of the next pointer-aligned address at or after the used part.
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t mask = sizeof(void*) - 1;
    // The address is rounded, not the offset, as the buffer itself may be unaligned: base 0x1003
    // with 2 bytes used gives 0x1008, so start is 5 with 8-byte pointers.
    const std::size_t start = static_cast<std::size_t>(((base + used + mask) & ~mask) - base);
    // Padding can carry start past the end; the test prevents a wrapped difference.
    const std::size_t available = start <= bufferSize ? bufferSize - start : 0;
    if (size > available)
        throwAllocatorLimitException(CORVANE_LOC("Corvane::AllocInBuffer::alloc"), size, available,
                                     typeid(AllocInBuffer));
    used = start + size;
    return buffer + start;
}

void AllocInBuffer::dealloc(void* block, std::size_t size)
{
    const std::size_t offset = static_cast<std::size_t>(static_cast<unsigned char*>(block) - buffer);
    if (offset >= used)
        return;
    const std::size_t end = _intr::addSize(offset, size);
    if (end < used)
    {
        // Still the top block when only the alignment padding of a freed block lies above it.
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(buffer);
        const std::uintptr_t mask = sizeof(void*) - 1;
        const std::size_t alignedEnd = static_cast<std::size_t>(((base + end + mask) & ~mask) - base);
        if (alignedEnd < used)
            return;
    }
    used = offset;
}

} // namespace Corvane
