// Allocator policy over a block handed over at construction (the block stays the caller's): the capacity is
// the block size divided by the item size and never changes; asking for more raises AllocatorLimitException.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "framework/core/RaiseSite.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

class InBlockAlloc
{
public:
    template <class T> class AllocatedMemory
    {
    public:
        AllocatedMemory() noexcept : block(nullptr), bytes(0) {}
        AllocatedMemory(void* memory, std::size_t size) noexcept : block(memory), bytes(size) {}
        // A second block cannot be made: any request beyond the capacity of like raises.
        AllocatedMemory(std::size_t count, const AllocatedMemory& like) : block(nullptr), bytes(0)
        {
            static const char* const fn =
                _intr::memberFunctionName(typeid(AllocatedMemory), "AllocatedMemory");
            throwAllocatorLimitException(CORVANE_LOC(fn), count, like.capacity(), typeid(InBlockAlloc));
        }
        AllocatedMemory(const AllocatedMemory&) = delete;
        AllocatedMemory& operator=(const AllocatedMemory&) = delete;

        T* data() const noexcept { return static_cast<T*>(block); }
        std::size_t capacity() const noexcept { return bytes / sizeof(T); }
        bool growInPlace(std::size_t) noexcept { return false; }
        bool isInline() const noexcept { return true; }
        bool moveTo(AllocatedMemory&) noexcept { return false; }

    private:
        void* block;
        std::size_t bytes;
    };
};

} // namespace Corvane
