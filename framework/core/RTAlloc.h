// Allocator policy over an IRuntimeAlloc chosen at run time. While empty the storage holds the allocator;
// afterwards its block starts with the owner allocator (a pointer-sized word), followed by the items.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "framework/core/RaiseSite.h"
#include "framework/core/SizeArith.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

class RTAlloc
{
public:
    template <class T> class AllocatedMemory
    {
        static constexpr std::size_t header = sizeof(IRuntimeAlloc*);
        static_assert(alignof(T) <= header, "items follow a pointer-sized owner word");

    public:
        // Null takes the default allocator when the first block is made.
        explicit AllocatedMemory(IRuntimeAlloc* rtAlloc = nullptr) noexcept : ptr(rtAlloc), cap(0) {}
        AllocatedMemory(std::size_t count, const AllocatedMemory& like) : ptr(like.getRuntimeAlloc()), cap(0)
        {
            if (count == 0)
                return;
            const std::size_t bytes = _intr::addSize(_intr::mulSize(count, sizeof(T)), header);
            if (bytes == _intr::maxSize)
            {
                static const char* const fn =
                    _intr::memberFunctionName(typeid(AllocatedMemory), "AllocatedMemory");
                throwOutOfMemoryException(CORVANE_LOC(fn), bytes);
            }
            IRuntimeAlloc* owner = nullptr;
            void* block = chooseAlloc(static_cast<IRuntimeAlloc*>(ptr)).alloc(bytes, owner);
            *static_cast<IRuntimeAlloc**>(block) = owner;
            ptr = block;
            cap = count;
        }
        AllocatedMemory(const AllocatedMemory&) = delete;
        AllocatedMemory& operator=(const AllocatedMemory&) = delete;
        ~AllocatedMemory() { release(); }

        // The allocator new blocks come from: the stored one while empty, else the block's owner.
        IRuntimeAlloc* getRuntimeAlloc() const noexcept
        {
            return cap == 0 ? static_cast<IRuntimeAlloc*>(ptr) : *static_cast<IRuntimeAlloc**>(ptr);
        }
        T* data() const noexcept
        {
            return cap == 0 ? nullptr : reinterpret_cast<T*>(static_cast<unsigned char*>(ptr) + header);
        }
        std::size_t capacity() const noexcept { return cap; }
        bool growInPlace(std::size_t) noexcept { return false; }
        bool isInline() const noexcept { return false; }
        bool moveTo(AllocatedMemory& target) noexcept
        {
            target.release();
            target.ptr = ptr;
            target.cap = cap;
            ptr = target.getRuntimeAlloc();
            cap = 0;
            return true;
        }

    private:
        void release() noexcept
        {
            if (cap == 0)
                return;
            void* block = ptr;
            IRuntimeAlloc* owner = *static_cast<IRuntimeAlloc**>(block);
            const std::size_t bytes = cap * sizeof(T) + header;
            ptr = owner;
            cap = 0;
            chooseAlloc(owner).dealloc(block, bytes);
        }

        void* ptr;
        std::size_t cap;
    };
};

} // namespace Corvane
