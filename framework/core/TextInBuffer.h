// TextInBuffer: look-ahead store between an input chain and the pattern matcher. Its iterators fetch
// items on demand and keep them, so any number of copies can read them again; commit drops what was consumed.
// The source is held by value (the buffer owns its copy of the chain) or, for a reference type, bound.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "framework/core/AutoArrayT.h"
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
            if (index >= buffer->fetch(index)) {
                static const char* const fn = _intr::memberFunctionName(typeid(Iterator), "peek");
                throwIteratorNoMoreItems(CodeLocation{fn, __LINE__, fn}, typeid(ItemType));
            }
            return buffer->items[index];
        }
        ItemType getNext()
        {
            uint32_t index = buffer->indexOf(pos);
            if (index >= buffer->fetch(index)) {
                static const char* const fn = _intr::memberFunctionName(typeid(Iterator), "getNext");
                throwIteratorNoMoreItems(CodeLocation{fn, __LINE__, fn}, typeid(ItemType));
            }
            ++pos;
            if (tracks) buffer->mark = buffer->indexOf(pos);
            return buffer->items[index];
        }
        [[nodiscard]] uint32_t position() const noexcept { return pos; }
        bool operator==(const Iterator& o) const noexcept { return buffer == o.buffer && pos == o.pos; }
        bool operator!=(const Iterator& o) const noexcept { return !(*this == o); }
        bool operator<(const Iterator& o) const noexcept { return buffer == o.buffer && pos < o.pos; }

    private:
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
        while (getCount() <= index) {
            if (!source.hasItems()) break;
            if (room == 0) {
                static const char* const fn =
                    _intr::memberFunctionName(typeid(typename AutoArrayT<ItemType, Alloc>::WriteIter), "write");
                throwWriteIteratorNoSpace(CodeLocation{fn, __LINE__, fn}, typeid(ItemType));
            }
            // Room first: a full fixed buffer raises before the source gives up its item.
            items.addExtra(1);
            items.add(source.getNext());
            --room;
        }
        return getCount();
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
    [[nodiscard]] uint32_t indexOf(uint32_t position) const noexcept { return position < base ? 0 : position - base; }

    uint32_t room;
    AutoArrayT<ItemType, Alloc> items;
    Source source;
    uint32_t base;
    uint32_t mark;
};

} // namespace Corvane
