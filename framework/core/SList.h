// Lock-free stack of items linked through their `next` member, shared between threads.
// The list owns nothing: items stay valid (never handed back to the system) while any thread may pop.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <typeinfo>

#include "framework/core/ThrowHelpers.h"
#include "framework/core/TypeName.h"

namespace Corvane
{

namespace _intr
{

// Head word of a lock-free list: the first item and a counter of pops, swapped as one 16-byte unit
// so that an item popped and pushed back between a reader's load and its swap is always noticed.
struct alignas(16) SListCookie
{
    void* item;
    std::uint64_t tag;
};

// A head value that really was the head at one moment, read without writing. The counter never goes back,
// so an item read between two equal counter reads was the head together with that counter. (A pair whose
// halves come from different moments could match a later head and let a pop install a stale link.)
inline SListCookie loadCookie(const SListCookie& head) noexcept
{
    for (;;)
    {
        const std::uint64_t tag = __atomic_load_n(&head.tag, __ATOMIC_ACQUIRE);
        void* const item = __atomic_load_n(&head.item, __ATOMIC_ACQUIRE);
        if (__atomic_load_n(&head.tag, __ATOMIC_ACQUIRE) == tag)
            return SListCookie{item, tag};
    }
}

// Swaps head from expected to desired; on failure expected receives the value found.
inline bool swapCookie(SListCookie& head, SListCookie& expected, const SListCookie& desired) noexcept
{
    bool swapped;
    __asm__ __volatile__("lock cmpxchg16b %1"
                         : "=@ccz"(swapped), "+m"(head), "+a"(expected.item), "+d"(expected.tag)
                         : "b"(desired.item), "c"(desired.tag)
                         : "memory");
    return swapped;
}

} // namespace _intr

// How raise sites spell an item type; PoolAlloc names its block.
template <class T> struct SListItemName
{
    static std::string get() { return _intr::readableTypeName(typeid(T)); }
};

// T needs a member `T* next`; items must be aligned to Align bytes.
template <class T, unsigned Align> class SList
{
    static_assert((Align & (Align - 1)) == 0 && Align >= alignof(void*), "Align must be a power of two");

public:
    using Cookie = _intr::SListCookie;

    SList() noexcept : head(*new (alignedHead()) Cookie{nullptr, 0}) {}
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;

    void push(T* item)
    {
        Cookie h = _intr::loadCookie(head);
        for (;;)
        {
            const Cookie desired = ptrToCookie(item, h.tag); // a push leaves the pop counter alone
            __atomic_store_n(&item->next, static_cast<T*>(h.item), __ATOMIC_RELAXED);
            if (_intr::swapCookie(head, h, desired))
                return;
        }
    }

    // The head item, or null when the list is empty (the head is then not written).
    T* pop()
    {
        Cookie h = _intr::loadCookie(head);
        while (h.item)
        {
            // The item may have been popped and reused by another thread since h was read: the link is
            // then garbage, and the swap below fails because the counter has moved.
            T* link = __atomic_load_n(&static_cast<T*>(h.item)->next, __ATOMIC_RELAXED);
            if (!isAligned(link))
            {
                Cookie same = h;
                if (_intr::swapCookie(head, same, h))
                    ptrToCookie(link, h.tag); // the link really is in the list: corrupted list, raises
                h = same;
                continue;
            }
            const Cookie desired{link, h.tag + 1};
            if (_intr::swapCookie(head, h, desired))
                return static_cast<T*>(h.item);
        }
        return nullptr;
    }

    [[nodiscard]] bool isEmpty() const noexcept
    {
        return __atomic_load_n(&head.item, __ATOMIC_ACQUIRE) == nullptr;
    }

    // Head word for an item and a pop counter; raises for an item not aligned to Align.
    static Cookie ptrToCookie(T* item, std::uint64_t tag)
    {
        if (!isAligned(item))
            raiseNotAligned(__LINE__);
        return Cookie{item, tag};
    }

private:
    static bool isAligned(const T* item) noexcept
    {
        return (reinterpret_cast<std::uintptr_t>(item) & (Align - 1)) == 0;
    }

    [[noreturn]] static void raiseNotAligned(int line)
    {
        static const std::string site =
            "Corvane::SList<" + SListItemName<T>::get() + "," + std::to_string(Align) + ">::ptrToCookie";
        throwInvalidParamException(CodeLocation{site.c_str(), line, site.c_str()}, 1,
                                   L"Item must be aligned");
    }

    // The 16-byte swap needs a 16-byte aligned head; the list itself may sit in memory aligned to 8 only.
    void* alignedHead() noexcept
    {
        return reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(headSpace) + 15) &
                                       ~std::uintptr_t(15));
    }

    alignas(8) unsigned char headSpace[sizeof(Cookie) + 8];
    Cookie& head;
};

} // namespace Corvane
