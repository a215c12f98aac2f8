// TextInBuffer: look-ahead store between an input chain and the pattern matcher. Its iterators, and the
// reads by absolute position the matcher makes, fetch items on demand and keep them, so any number of
// positions can read them again; commit drops what was consumed.
// The source is held by value (the buffer owns its copy of the chain) or, for a reference type, bound.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "framework/core/AutoArrayT.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/TextParser.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

template <class Source, class Alloc> class TextInBuffer
{
    using SourceObject = std::remove_reference_t<Source>;

public:
    using ItemType =
        std::remove_cv_t<std::remove_reference_t<decltype(std::declval<SourceObject&>().getNext())>>;

    // Read position {buffer, absolute position, tracking}; a plain value, copied freely.
    class Iterator
    {
    public:
        Iterator(TextInBuffer& b, uint32_t position, bool tracking) noexcept
            : buffer(&b), pos(position), tracks(tracking)
        {
        }

        [[nodiscard]] bool hasItems() const { return buffer->has(pos); }
        [[nodiscard]] ItemType peek() const
        {
            uint32_t index = buffer->indexOf(pos);
            if (index >= buffer->getCount() && index >= buffer->fetch(index))
                noMoreItems(true, __LINE__);
            return buffer->items[index];
        }
        ItemType getNext()
        {
            uint32_t index = buffer->indexOf(pos);
            if (index >= buffer->getCount() && index >= buffer->fetch(index))
                noMoreItems(false, __LINE__);
            ++pos;
            if (tracks)
                buffer->mark = buffer->indexOf(pos);
            return buffer->items[index];
        }
        [[nodiscard]] uint32_t position() const noexcept { return pos; }

        bool operator==(const Iterator& o) const noexcept { return buffer == o.buffer && pos == o.pos; }
        bool operator!=(const Iterator& o) const noexcept { return !(*this == o); }
        bool operator<(const Iterator& o) const noexcept { return buffer == o.buffer && pos < o.pos; }

        [[noreturn, gnu::noinline, gnu::cold]] static void noMoreItems(bool inPeek, int line)
        {
            static const char* const peekName = _intr::memberFunctionName(typeid(Iterator), "peek");
            static const char* const getNextName = _intr::memberFunctionName(typeid(Iterator), "getNext");
            const char* fn = inPeek ? peekName : getNextName;
            throwIteratorNoMoreItems(CodeLocation{fn, line, fn}, typeid(ItemType));
        }

    private:
        TextInBuffer* buffer;
        uint32_t pos;
        bool tracks;
    };

    template <class S>
    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): copying is deleted, there is no move
    explicit TextInBuffer(S&& src)
        : room(0xFFFFFFFFu), items(), source(std::forward<S>(src)), base(0), mark(0)
    {
    }
    TextInBuffer(const TextInBuffer&) = delete;
    TextInBuffer& operator=(const TextInBuffer&) = delete;

    Iterator getFwIter() noexcept { return Iterator(*this, base, true); }

    // Reading by absolute position, as the pattern matcher does: whether an item is there (without
    // fetching it), the item (fetched on demand), and runs up to a stop item.
    [[nodiscard]] bool has(uint32_t position)
    {
        uint32_t index = indexOf(position);
        uint32_t count = getCount();
        if (index < count)
            return true;
        if (index > count)
            return false;
        return source.hasItems();
    }
    ItemType at(uint32_t position)
    {
        uint32_t index = indexOf(position);
        if (index >= getCount() && index >= fetch(index))
            Iterator::noMoreItems(false, __LINE__);
        return items[index];
    }

    // has() and at() in one: false when no item is there, else the item (fetched) in c.
    bool get(uint32_t position, ItemType& c)
    {
        const uint32_t index = indexOf(position);
        const uint32_t count = getCount();
        if (index >= count)
        {
            if (index > count || !source.hasItems())
                return false;
            store(source);
        }
        c = items[index];
        return true;
    }

    // Takes up to limit items before the next stop item into out (fetching as at() would) and moves
    // position past them; returns how many.
    template <class Out> uint32_t takeRun(uint32_t& position, ItemType stop, uint32_t limit, Out& out)
    {
        uint32_t taken = 0;
        while (taken < limit)
        {
            const uint32_t index = indexOf(position);
            const uint32_t count = getCount();
            uint32_t k;
            bool hit;
            if (index < count)
            {
                uint32_t avail = count - index;
                if (avail > limit - taken)
                    avail = limit - taken;
                const ItemType* p = items.getData() + index;
                k = _intr::findUnit(p, avail, stop);
                out.append(p, k);
                hit = k < avail;
            }
            else if (index == count)
            {
                // Straight from the source: the items go to the look-ahead and, up to the stop item, to out.
                k = fetchRun(stop, limit - taken, out, hit);
                if (k == 0 && !hit)
                    break;
            }
            else
            {
                break;
            }
            position += k;
            taken += k;
            if (hit)
                break;
        }
        return taken;
    }

    // Makes the buffer hold at least index + 1 items while the source has them; returns the count held.
    uint32_t fetch(uint32_t index)
    {
        while (getCount() <= index && source.hasItems())
            store(source);
        return getCount();
    }

    // Drops what tracking iterators read since the last commit.
    void commit() { commitTo(base + mark); }

    // Drops the items before the absolute position (at most those held).
    void commitTo(uint32_t position)
    {
        uint32_t n = indexOf(position);
        if (n > getCount())
            n = getCount();
        items.erase(0, n);
        base += n;
        mark = 0;
    }

    [[nodiscard]] uint32_t getBase() const noexcept { return base; }
    [[nodiscard]] uint32_t getCount() const noexcept { return static_cast<uint32_t>(items.getCount()); }
    [[nodiscard]] SourceObject& getSource() noexcept { return source; }

private:
    // Fetches up to max items, stopping after the first stop item (hit), and appends those before it to out;
    // returns how many went to out. Items pass through a local chunk that fits the room already reserved,
    // so a fixed buffer still raises before the source gives up an item it cannot hold.
    template <class Out> uint32_t fetchRun(ItemType stop, uint32_t max, Out& out, bool& hit)
    {
        uint32_t fetched = 0;
        ItemType chunk[64];
        hit = false;
        while (fetched < max && source.hasItems())
        {
            if (room == 0)
                noRoom(__LINE__);
            if (items.getCount() == items.getCapacity())
                items.addExtra(1);
            std::size_t n = items.getCapacity() - items.getCount();
            if (n > sizeof(chunk) / sizeof(chunk[0]))
                n = sizeof(chunk) / sizeof(chunk[0]);
            if (n > max - fetched)
                n = max - fetched;
            if (n > room)
                n = room;
            const std::size_t k = pull(source, chunk, n, stop, hit);
            items.append(chunk, k);
            room -= static_cast<uint32_t>(k);
            const std::size_t before = hit ? k - 1 : k;
            out.append(chunk, before);
            fetched += static_cast<uint32_t>(before);
            if (hit)
                break;
        }
        return fetched;
    }

    // Moves up to n items (at least one) from the source into out, stopping after the first stop item.
    // Writes through out cannot change the source, so its state need not be read again after each item.
    static std::size_t pull(SourceObject& from, ItemType* __restrict out, std::size_t n, ItemType stop,
                            bool& hit)
    {
        std::size_t k = 0;
        do
        {
            const ItemType c = from.getNext();
            out[k++] = c;
            if (c == stop)
            {
                hit = true;
                break;
            }
        } while (k < n && from.hasItems());
        return k;
    }

    // Appends the source's next item. Room first: a full fixed buffer raises before the source gives up its
    // item.
    ItemType store(SourceObject& from)
    {
        if (room == 0)
            noRoom(__LINE__);
        if (items.getCount() == items.getCapacity())
            items.addExtra(1);
        ItemType c = from.getNext();
        items.add(c);
        --room;
        return c;
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void noRoom(int line)
    {
        static const char* const fn =
            _intr::memberFunctionName(typeid(typename AutoArrayT<ItemType, Alloc>::WriteIter), "write");
        throwWriteIteratorNoSpace(CodeLocation{fn, line, fn}, typeid(ItemType));
    }

    [[nodiscard]] uint32_t indexOf(uint32_t position) const noexcept
    {
        return position < base ? 0 : position - base;
    }

    uint32_t room;
    AutoArrayT<ItemType, Alloc> items;
    Source source;
    uint32_t base;
    uint32_t mark;
};

} // namespace Corvane
