// TextInBuffer: look-ahead store between an input chain and the pattern matcher. Its iterators fetch
// items on demand and keep them, so any number of copies can read them again; commit drops what was consumed.
// The source is held by value (the buffer owns its copy of the chain) or, for a reference type, bound.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "framework/core/AutoArrayT.h"
#include "framework/core/TextParser.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane {

template <class Source, class Alloc>
class TextInBuffer {
    using SourceObject = std::remove_reference_t<Source>;

public:
    using ItemType = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<SourceObject&>().getNext())>>;

    // Read position {buffer, absolute position, tracking}; a plain value, copied freely.
    class Iterator {
    public:
        Iterator(TextInBuffer& b, uint32_t position, bool tracking) noexcept
            : buffer(&b), pos(position), tracks(tracking)
        {
        }

        [[nodiscard]] bool hasItems() const
        {
            uint32_t index = buffer->indexOf(pos);
            uint32_t count = buffer->getCount();
            if (index < count) return true;
            if (index > count) return false;
            return buffer->source.hasItems();
        }
        [[nodiscard]] ItemType peek() const
        {
            uint32_t index = buffer->indexOf(pos);
            if (index >= buffer->getCount() && index >= buffer->fetch(index)) noMoreItems(true, __LINE__);
            return buffer->items[index];
        }
        ItemType getNext()
        {
            uint32_t index = buffer->indexOf(pos);
            if (index >= buffer->getCount() && index >= buffer->fetch(index)) noMoreItems(false, __LINE__);
            ++pos;
            if (tracks) buffer->mark = buffer->indexOf(pos);
            return buffer->items[index];
        }
        [[nodiscard]] uint32_t position() const noexcept { return pos; }

        // Takes up to limit items before the next stop item into out (fetching as getNext would).
        template <class Out>
        uint32_t takeRun(ItemType stop, uint32_t limit, Out& out)
        {
            uint32_t taken = 0;
            while (taken < limit) {
                uint32_t index = buffer->indexOf(pos);
                if (index >= buffer->getCount() && (index > buffer->getCount() || !buffer->fetchRun(stop, limit - taken)))
                    break;
                uint32_t avail = buffer->getCount() - index;
                if (avail > limit - taken) avail = limit - taken;
                const ItemType* p = buffer->items.getData() + index;
                uint32_t k = _intr::findUnit(p, avail, stop);
                out.append(p, k);
                pos += k;
                taken += k;
                if (tracks && k != 0) buffer->mark = buffer->indexOf(pos);
                if (k < avail) break;
            }
            return taken;
        }
        bool operator==(const Iterator& o) const noexcept { return buffer == o.buffer && pos == o.pos; }
        bool operator!=(const Iterator& o) const noexcept { return !(*this == o); }
        bool operator<(const Iterator& o) const noexcept { return buffer == o.buffer && pos < o.pos; }

    private:
        [[noreturn, gnu::noinline, gnu::cold]] static void noMoreItems(bool inPeek, int line)
        {
            static const char* const peekName = _intr::memberFunctionName(typeid(Iterator), "peek");
            static const char* const getNextName = _intr::memberFunctionName(typeid(Iterator), "getNext");
            const char* fn = inPeek ? peekName : getNextName;
            throwIteratorNoMoreItems(CodeLocation{fn, line, fn}, typeid(ItemType));
        }

        TextInBuffer* buffer;
        uint32_t pos;
        bool tracks;
    };

    template <class S>
    explicit TextInBuffer(S&& src) : room(0xFFFFFFFFu), items(), source(std::forward<S>(src)), base(0), mark(0)
    {
    }
    TextInBuffer(const TextInBuffer&) = delete;
    TextInBuffer& operator=(const TextInBuffer&) = delete;

    Iterator getFwIter() noexcept { return Iterator(*this, base, true); }

    // Makes the buffer hold at least index + 1 items while the source has them; returns the count held.
    uint32_t fetch(uint32_t index)
    {
        while (getCount() <= index && source.hasItems()) store(source);
        return getCount();
    }

    // Fetches up to max items, stopping after the first stop item; false when the source had none.
    // Items pass through a local chunk that fits the room already reserved, so a fixed buffer still
    // raises before the source gives up an item it cannot hold.
    bool fetchRun(ItemType stop, uint32_t max)
    {
        uint32_t fetched = 0;
        ItemType chunk[64];
        while (fetched < max && source.hasItems()) {
            if (room == 0) noRoom(__LINE__);
            if (items.getCount() == items.getCapacity()) items.addExtra(1);
            std::size_t n = items.getCapacity() - items.getCount();
            if (n > sizeof(chunk) / sizeof(chunk[0])) n = sizeof(chunk) / sizeof(chunk[0]);
            if (n > max - fetched) n = max - fetched;
            if (n > room) n = room;
            std::size_t k = 0;
            bool hit = false;
            do {
                ItemType c = source.getNext();
                chunk[k++] = c;
                if (c == stop) {
                    hit = true;
                    break;
                }
            } while (k < n && source.hasItems());
            items.append(chunk, k);
            room -= static_cast<uint32_t>(k);
            fetched += static_cast<uint32_t>(k);
            if (hit) break;
        }
        return fetched != 0;
    }

    // Drops what tracking iterators read since the last commit.
    void commit() { commitTo(base + mark); }

    // Drops the items before the absolute position (at most those held).
    void commitTo(uint32_t position)
    {
        uint32_t n = indexOf(position);
        if (n > getCount()) n = getCount();
        items.erase(0, n);
        base += n;
        mark = 0;
    }

    [[nodiscard]] uint32_t getBase() const noexcept { return base; }
    [[nodiscard]] uint32_t getCount() const noexcept { return static_cast<uint32_t>(items.getCount()); }
    [[nodiscard]] SourceObject& getSource() noexcept { return source; }

private:
    // Appends the source's next item. Room first: a full fixed buffer raises before the source gives up its item.
    ItemType store(SourceObject& from)
    {
        if (room == 0) noRoom(__LINE__);
        if (items.getCount() == items.getCapacity()) items.addExtra(1);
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

    [[nodiscard]] uint32_t indexOf(uint32_t position) const noexcept { return position < base ? 0 : position - base; }

    uint32_t room;
    AutoArrayT<ItemType, Alloc> items;
    Source source;
    uint32_t base;
    uint32_t mark;
};

} // namespace Corvane
