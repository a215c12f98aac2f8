// Allocator policy with an inline buffer of N items: a container's items stay inside the container while
// they fit, then move to one heap block (from the given IRuntimeAlloc, else the global heap) and never back.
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

template <std::size_t N> class SmallAlloc
{
public:
    // Storage of one container: {allocator (null = global heap), items, capacity, inline buffer of N items}.
    template <class T> class AllocatedMemory
    {
    public:
        explicit AllocatedMemory(IRuntimeAlloc* rtAlloc = nullptr) noexcept
            : rt(rtAlloc), items(inlineBuffer()), cap(0)
        {
        }
        AllocatedMemory(std::size_t count, const AllocatedMemory& like)
            : rt(like.rt), items(inlineBuffer()), cap(0)
        {
            allocMem(count);
        }
        AllocatedMemory(const AllocatedMemory&) = delete;
        AllocatedMemory& operator=(const AllocatedMemory&) = delete;
        ~AllocatedMemory() { release(); }

        // Places count items: inline when they fit, else one block of count * sizeof(T) bytes.
        void allocMem(std::size_t count)
        {
            if (count <= N)
            {
                release();
                items = inlineBuffer();
                cap = count;
                return;
            }
            const std::size_t bytes = _intr::mulSize(count, sizeof(T));
            void* block = nullptr;
            if (bytes != _intr::maxSize)
            {
                if (rt != nullptr)
                {
                    try
                    {
                        block = rt->alloc(bytes);
                    }
                    catch (const std::bad_alloc&)
                    {
                        block = nullptr;
                    }
                }
                else
                {
                    block = ::operator new(bytes, std::nothrow);
                }
            }
            if (block == nullptr)
            {
                static const char* const fn = _intr::memberFunctionName(typeid(AllocatedMemory), "allocMem");
                throwOutOfMemoryException(CORVANE_LOC(fn), bytes);
            }
            release();
            items = static_cast<T*>(block);
            cap = count;
        }

        T* data() const noexcept { return items; }
        std::size_t capacity() const noexcept { return cap; }
        bool isInline() const noexcept { return items == inlineBuffer(); }
        IRuntimeAlloc* getRuntimeAlloc() const noexcept { return rt; }
        // While inline, a need of at most N only raises the capacity.
        bool growInPlace(std::size_t need) noexcept
        {
            if (!isInline() || need > N)
                return false;
            cap = need;
            return true;
        }
        // False when this storage is inline (nothing moves); otherwise the target releases its block and
        // takes {allocator, block, capacity}, and this storage becomes empty.
        bool moveTo(AllocatedMemory& target) noexcept
        {
            if (isInline())
                return false;
            target.release();
            target.rt = rt;
            target.items = items;
            target.cap = cap;
            rt = nullptr;
            items = nullptr;
            cap = 0;
            return true;
        }

    private:
        T* inlineBuffer() const noexcept { return reinterpret_cast<T*>(const_cast<unsigned char*>(buffer)); }
        void release() noexcept
        {
            if (items == nullptr || isInline())
                return;
            if (rt != nullptr)
                rt->dealloc(items, cap * sizeof(T));
            else
                ::operator delete(items);
            items = nullptr;
            cap = 0;
        }

        IRuntimeAlloc* rt;
        T* items;
        std::size_t cap;
        alignas(T) unsigned char buffer[N * sizeof(T)];
    };
};

} // namespace Corvane
