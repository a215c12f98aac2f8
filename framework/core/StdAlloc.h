// The heap allocator: an IRuntimeAlloc over the global heap, its process-wide instance, and the allocator
// policy whose AllocatedMemory<T> keeps a container's items in one heap block owned by that storage.
#pragma once

#include <cstddef>
#include <new>
#include <typeinfo>

#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/SizeArith.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

class StdAlloc : public IRuntimeAlloc
{
public:
    using IRuntimeAlloc::alloc;
    // 0 bytes gives null without a heap call; a refused heap raises OutOfMemoryException.
    void* alloc(std::size_t size) override;
    void dealloc(void* block, std::size_t size) override;
    unsigned int getAllocKind() const override { return 3; }

    // The process-wide instance; created on first use and never destroyed before the process ends.
    static StdAlloc& getInstance();

    // Storage of one container: {items, capacity}, the block from the global heap.
    template <class T> class AllocatedMemory
    {
    public:
        AllocatedMemory() noexcept : items(nullptr), cap(0) {}
        // New storage of count items with the same allocator setting as like.
        AllocatedMemory(std::size_t count, const AllocatedMemory&) : items(makeAlloc(count)), cap(count) {}
        AllocatedMemory(const AllocatedMemory&) = delete;
        AllocatedMemory& operator=(const AllocatedMemory&) = delete;
        ~AllocatedMemory() { ::operator delete(items); }

        // count 0 gives null; otherwise count * sizeof(T) bytes from the heap (never a short block).
        static T* makeAlloc(std::size_t count)
        {
            if (count == 0)
                return nullptr;
            const std::size_t bytes = _intr::mulSize(count, sizeof(T));
            void* block = bytes == _intr::maxSize ? nullptr : ::operator new(bytes, std::nothrow);
            if (block == nullptr)
            {
                static const char* const fn = _intr::memberFunctionName(typeid(AllocatedMemory), "makeAlloc");
                throwOutOfMemoryException(CORVANE_LOC(fn), bytes);
            }
            return static_cast<T*>(block);
        }

        T* data() const noexcept { return items; }
        std::size_t capacity() const noexcept { return cap; }
        bool growInPlace(std::size_t) noexcept { return false; }
        bool isInline() const noexcept { return false; }
        // Hands the block over: the target releases its own and takes this one; this storage becomes empty.
        bool moveTo(AllocatedMemory& target) noexcept
        {
            ::operator delete(target.items);
            target.items = items;
            target.cap = cap;
            items = nullptr;
            cap = 0;
            return true;
        }

    private:
        T* items;
        std::size_t cap;
    };
};

// The default allocator of objects that were given none: the StdAlloc instance, set on first use.
IRuntimeAlloc& getDefaultAlloc();
// The given allocator, or the default one when none is given.
inline IRuntimeAlloc& chooseAlloc(IRuntimeAlloc* given)
{
    return given != nullptr ? *given : getDefaultAlloc();
}

} // namespace Corvane
