// The framework's growable array over an allocator policy (StdAlloc, SmallAlloc<N>, StaticAlloc<N>, RTAlloc,
// InBlockAlloc). The array owns its items and its storage; capacity grows to max(count * 3 / 2, need) and
// never shrinks. Item pointers and ranges are invalidated by growth.
#pragma once

#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "framework/core/ArrayRef.h"
#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/IteratorBase.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/SizeArith.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

template <class T, class Alloc = StdAlloc> class AutoArrayT
{
public:
    using ItemType = T;
    using Storage = typename Alloc::template AllocatedMemory<T>;

    // Part of an array: {array, offset, length}.
    class Range
    {
    public:
        Range(const AutoArrayT& a, std::size_t off, std::size_t len) noexcept
            : array(&a), offset(off), length(len)
        {
        }
        const T* getData() const noexcept { return array->getData() + offset; }
        std::size_t getOffset() const noexcept { return offset; }
        std::size_t getLength() const noexcept { return length; }

    private:
        const AutoArrayT* array;
        std::size_t offset;
        std::size_t length;
    };

    // Appends at most room items to the array.
    class WriteIter : public IWriteIterator<T, WriteIter>
    {
    public:
        WriteIter(AutoArrayT& a, std::size_t room) noexcept : room(room), array(&a) {}

        // Room 0 raises WriteIteratorNoSpace.
        void write(const T& item)
        {
            if (room == 0)
            {
                static const char* const fn = _intr::memberFunctionName(typeid(WriteIter), "write");
                throwWriteIteratorNoSpace(CORVANE_LOC(fn), typeid(T));
            }
            array->add(item);
            --room;
        }
        // Writes items in order while the source has items and the room lasts; never raises for want of room.
        // ranOut (when given) tells whether the room ran out before the source ended.
        std::size_t write(const T* items, std::size_t count, bool* ranOut = nullptr)
        {
            const std::size_t n = count < room ? count : room;
            array->append(items, n);
            room -= n;
            if (ranOut != nullptr)
                *ranOut = n < count;
            return n;
        }

        bool canAccept() const noexcept { return room != 0; }
        bool hasItems() const noexcept { return room != 0; }
        // No fixed limit is reported while there is room.
        std::size_t getRemain() const noexcept { return room != 0 ? 0xFFFFFFFFu : 0; }
        std::size_t getRoom() const noexcept { return room; }
        void flush() noexcept {}

    private:
        std::size_t room;
        AutoArrayT* array;
    };

    AutoArrayT() noexcept : mem(), cnt(0) {}
    // SmallAlloc, RTAlloc: the IRuntimeAlloc that heap blocks come from.
    explicit AutoArrayT(
        IRuntimeAlloc* rtAlloc) noexcept requires std::is_constructible_v<Storage, IRuntimeAlloc*>
        : mem(rtAlloc), cnt(0)
    {
    }
    // InBlockAlloc: the block the items live in (it stays the caller's).
    AutoArrayT(void* block,
               std::size_t bytes) noexcept requires std::is_constructible_v<Storage, void*, std::size_t>
        : mem(block, bytes), cnt(0)
    {
    }
    AutoArrayT(const AutoArrayT& other) : mem(other.cnt, other.mem), cnt(0)
    {
        appendItems(other.getData(), other.cnt);
    }
    AutoArrayT& operator=(const AutoArrayT& other)
    {
        if (this != &other)
        {
            clear();
            append(other.getData(), other.cnt);
        }
        return *this;
    }
    // The storage is released also when an item's destructor raises.
    ~AutoArrayT() noexcept(std::is_nothrow_destructible_v<T>) { clear(); }

    std::size_t getCount() const noexcept { return cnt; }
    std::size_t size() const noexcept { return cnt; }
    bool isEmpty() const noexcept { return cnt == 0; }
    std::size_t getCapacity() const noexcept { return mem.capacity(); }
    T* getData() noexcept { return mem.data(); }
    const T* getData() const noexcept { return mem.data(); }
    T* data() noexcept { return mem.data(); }
    const T* data() const noexcept { return mem.data(); }
    T* begin() noexcept { return mem.data(); }
    T* end() noexcept { return mem.data() + cnt; }
    const T* begin() const noexcept { return mem.data(); }
    const T* end() const noexcept { return mem.data() + cnt; }
    // Unchecked.
    T& operator[](std::size_t i) noexcept { return mem.data()[i]; }
    const T& operator[](std::size_t i) const noexcept { return mem.data()[i]; }
    const Storage& getStorage() const noexcept { return mem; }
    ArrayRef<const T> getArrayRef() const noexcept { return ArrayRef<const T>(mem.data(), cnt); }

    // Makes room for n more items; the count does not change. On failure the array is unchanged.
    void addExtra(std::size_t n)
    {
        const std::size_t need = _intr::addSize(cnt, n);
        if (need > mem.capacity())
            grow(need);
    }

    // Copy-constructs item at the end. The item may be one of this array's own.
    T& add(const T& item)
    {
        const std::size_t n = cnt;
        if (n < mem.capacity()) [[likely]]
        {
            T* slot = mem.data() + n;
            ::new (static_cast<void*>(slot)) T(item);
            cnt = n + 1;
            return *slot;
        }
        if constexpr (passByValue)
            return addGrowingValue(item);
        else
            return addGrowing(item);
    }
    // Moves item in. An item of this array's own is safe here too: the new item is made before the old block
    // goes.
    T& add(T&& item)
    {
        const std::size_t n = cnt;
        if (n < mem.capacity()) [[likely]]
        {
            T* slot = mem.data() + n;
            ::new (static_cast<void*>(slot)) T(std::move(item));
            cnt = n + 1;
            return *slot;
        }
        if constexpr (passByValue)
            return addGrowingValue(item);
        else
            return addGrowing(std::move(item));
    }

    // Reserves once for the whole source, then copies item by item. The source may lie in this array.
    void append(const T* items, std::size_t count)
    {
        if (count == 0)
            return;
        const T* base = mem.data();
        if (items >= base && items < base + cnt)
        {
            const std::size_t offset = static_cast<std::size_t>(items - base);
            addExtra(count);
            items = mem.data() + offset;
        }
        else
        {
            addExtra(count);
        }
        appendItems(items, count);
    }
    template <class A2> void append(const AutoArrayT<T, A2>& other)
    {
        append(other.getData(), other.getCount());
    }
    void append(const Range& range) { append(range.getData(), range.getLength()); }

    // Destroys n items from position (clamped to the end); position = count erases nothing, beyond it raises
    // RangeException. A raising item destructor does not stop the others; the count stays exact.
    void erase(std::size_t position, std::size_t n)
    {
        if (position > cnt)
        {
            static const char* const fn = _intr::memberFunctionName(typeid(AutoArrayT), "erase");
            throwRangeException<unsigned int>(CORVANE_LOC(fn), static_cast<unsigned int>(position), 0u,
                                              static_cast<unsigned int>(cnt));
        }
        if (n > cnt - position)
            n = cnt - position;
        if (n == 0)
            return;
        std::exception_ptr failure = destroyItems(mem.data() + position, n);
        if (n == cnt - position)
            cnt = position; // nothing above the gap
        else
            closeGap(position, n);
        if (failure)
            std::rethrow_exception(failure);
    }
    // Removes the last n items (all when n exceeds the count).
    void trunc(std::size_t n) { erase(cnt - (n < cnt ? n : cnt), n < cnt ? n : cnt); }
    void clear() { trunc(cnt); }
    void resize(std::size_t n, const T& fill)
    {
        if (cnt < n)
        {
            const T* base = mem.data();
            if (&fill >= base && &fill < base + cnt)
            {
                const T copy(fill);
                resizeUp(n, copy);
            }
            else
            {
                resizeUp(n, fill);
            }
        }
        else if (cnt > n)
        {
            trunc(cnt - n);
        }
    }
    // Moves items position + n .. count - 1 down to position (the gap's items are already destroyed), count -
    // n.
    void closeGap(std::size_t position, std::size_t n)
    {
        T* d = mem.data();
        const std::size_t tail = cnt - position - n;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (tail != 0)
                std::memmove(static_cast<void*>(d + position), static_cast<const void*>(d + position + n),
                             tail * sizeof(T));
        }
        else
        {
            std::size_t moved = 0;
            try
            {
                for (; moved < tail; ++moved)
                {
                    T* src = d + position + n + moved;
                    ::new (static_cast<void*>(d + position + moved)) T(std::move_if_noexcept(*src));
                    src->~T();
                }
            }
            catch (...)
            {
                // Keep what was moved; the items not yet moved are dropped so no destroyed slot is counted.
                (void)destroyItems(d + position + n + moved, tail - moved);
                cnt = position + moved;
                throw;
            }
        }
        cnt -= n;
    }

    // Reserves n items, then hands out a writer with room n.
    WriteIter getWriteIterator(std::size_t n)
    {
        addExtra(n);
        return WriteIter(*this, n);
    }

    // offset < count: {offset, min(length, count - offset)}; otherwise {0, 0}.
    Range mid(std::size_t offset, std::size_t length) const noexcept
    {
        if (offset >= cnt)
            return Range(*this, 0, 0);
        const std::size_t rest = cnt - offset;
        return Range(*this, offset, length < rest ? length : rest);
    }

private:
    static std::size_t grownCapacity(std::size_t count, std::size_t need) noexcept
    {
        const std::size_t grown = _intr::mulSize(count, 3) / 2;
        return grown > need ? grown : need;
    }

    // Room for need items: in place (SmallAlloc inline) or in new storage that takes the items over.
    [[gnu::noinline]] void grow(std::size_t need)
    {
        if (mem.growInPlace(need))
            return;
        Storage fresh(grownCapacity(cnt, need), mem);
        checkHandOver(fresh);
        relocate(mem.data(), fresh.data(), cnt);
        fresh.moveTo(mem);
    }

    // Small plain items go to the growing path in a register, so the fast path keeps them off the stack.
    static constexpr bool passByValue = std::is_trivially_copyable_v<T> && sizeof(T) <= 2 * sizeof(void*);

    [[gnu::noinline]] T& addGrowingValue(T item) { return addGrowing(static_cast<const T&>(item)); }

    // The new item is made in the new block before the old block goes: it may live in the old one.
    template <class Item> [[gnu::noinline]] T& addGrowing(Item&& item)
    {
        const std::size_t need = _intr::addSize(cnt, 1);
        if (mem.growInPlace(need))
        {
            ::new (static_cast<void*>(mem.data() + cnt)) T(std::forward<Item>(item));
            return mem.data()[cnt++];
        }
        Storage fresh(grownCapacity(cnt, need), mem);
        checkHandOver(fresh);
        ::new (static_cast<void*>(fresh.data() + cnt)) T(std::forward<Item>(item));
        try
        {
            relocate(mem.data(), fresh.data(), cnt);
        }
        catch (...)
        {
            fresh.data()[cnt].~T();
            throw;
        }
        fresh.moveTo(mem);
        return mem.data()[cnt++];
    }

    void checkHandOver(const Storage& fresh)
    {
        if (fresh.isInline())
        {
            static const char* const fn = _intr::memberFunctionName(typeid(AutoArrayT), "addExtra");
            throwAllocatorLimitException(CORVANE_LOC(fn), fresh.capacity(), mem.capacity(), typeid(Storage));
        }
    }

    // Moves count items into another block. A failing copy moves the items back and leaves the source whole.
    static void relocate(T* from, T* to, std::size_t count)
    {
        if (count == 0)
            return;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(T));
        }
        else
        {
            std::size_t i = 0;
            try
            {
                for (; i < count; ++i)
                {
                    ::new (static_cast<void*>(to + i)) T(std::move_if_noexcept(from[i]));
                    from[i].~T();
                }
            }
            catch (...)
            {
                while (i > 0)
                {
                    --i;
                    ::new (static_cast<void*>(from + i)) T(std::move_if_noexcept(to[i]));
                    to[i].~T();
                }
                throw;
            }
        }
    }

    // Destroys items from the last to the first; all are destroyed even when some raise. Returns the first
    // failure.
    static std::exception_ptr destroyItems(T* items, std::size_t n) noexcept
    {
        std::exception_ptr first;
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            while (n > 0)
            {
                --n;
                try
                {
                    items[n].~T();
                }
                catch (...)
                {
                    if (!first)
                        first = std::current_exception();
                }
            }
        }
        return first;
    }

    // Copies items into the reserved room, counting each one as it is made.
    void appendItems(const T* items, std::size_t count)
    {
        T* d = mem.data();
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (count != 0)
                std::memcpy(static_cast<void*>(d + cnt), static_cast<const void*>(items), count * sizeof(T));
            cnt += count;
        }
        else
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                ::new (static_cast<void*>(d + cnt)) T(items[i]);
                ++cnt;
            }
        }
    }

    void resizeUp(std::size_t n, const T& fill)
    {
        addExtra(n - cnt);
        while (cnt < n)
        {
            ::new (static_cast<void*>(mem.data() + cnt)) T(fill);
            ++cnt;
        }
    }

    Storage mem;
    std::size_t cnt;
};

} // namespace Corvane
