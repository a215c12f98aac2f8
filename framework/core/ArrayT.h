// Read-only views of arrays and texts with their iterators. ArrayT<T, FlatArray<const T, Source>> views
// the items of a Source it does not own: an ArrayRef {pointer, count}, an AutoArrayT, or (in String.h)
// a string buffer. Iterators and split pieces refer to the viewed items, which must outlive them.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "framework/core/ArrayRef.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/IteratorBase.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

// The flat items of a source: getData() and getCount(). Specialised per source kind.
template <class Item, class Source> class FlatArray;

// Holds pointer and count by value, so it keeps the extent it was made with, whatever later
// happens to the owner of the items.
template <class Item> class FlatArray<Item, ArrayRef<Item>>
{
public:
    constexpr FlatArray() noexcept = default;
    constexpr FlatArray(Item* items, std::size_t count) noexcept : ref(items, count) {}
    constexpr FlatArray(ArrayRef<Item> source) noexcept : ref(source) {}

    constexpr Item* getData() const noexcept { return ref.getData(); }
    constexpr std::size_t getCount() const noexcept { return ref.getCount(); }

private:
    ArrayRef<Item> ref;
};

// Holds only the address of the array and asks it again on each call. A view therefore follows the
// array when it grows or moves its items, but the array object itself must stay where it is.
template <class Item, class T, class Alloc> class FlatArray<Item, AutoArrayT<T, Alloc>>
{
public:
    using Source =
        std::conditional_t<std::is_const_v<Item>, const AutoArrayT<T, Alloc>, AutoArrayT<T, Alloc>>;

    FlatArray(Source& source) noexcept : array(&source) {}

    Item* getData() const noexcept { return array->getData(); }
    std::size_t getCount() const noexcept { return array->getCount(); }

private:
    Source* array;
};

enum ArrayIterMode : int
{
    iterForward = 2,
    iterBackward = 3,
};

template <class T, class Flat> class ArrayT : public Flat
{
public:
    using ItemType = T;
    using Flat::Flat;
    using Flat::getCount;
    using Flat::getData;

    ArrayT(const Flat& flat) noexcept : Flat(flat) {}

    const T& operator[](std::size_t i) const noexcept { return getData()[i]; }
    bool isEmpty() const noexcept { return getCount() == 0; }

    // {position, view, mode}: forward (2) from 0, backward (3) from count - 1, any other mode stays put.
    class Iterator : public IIterator<T, Iterator>
    {
    public:
        // For an empty view, count - 1 wraps to the largest std::size_t, so a backward iterator
        // has no items from the start.
        Iterator(const ArrayT& v, int m) noexcept
            : position(m == iterBackward ? v.getCount() - 1 : 0), view(v), mode(m)
        {
        }
        Iterator(const ArrayT& v, std::size_t pos, int m) noexcept : position(pos), view(v), mode(m) {}

        // One test serves both directions, since a backward walk that steps below 0 wraps to a
        // position above any count.
        bool hasItems() const noexcept { return position < view.getCount(); }
        // Backward at position 4 leaves 5 items; after the last one the wrapped position plus 1 is
        // 0 again.
        std::size_t getRemain() const noexcept
        {
            return mode == iterBackward ? position + 1 : view.getCount() - position;
        }
        const T& getNext()
        {
            if (!hasItems())
                raiseNoMore("getNext", __LINE__);
            // Bound before the step, because the position then belongs to the next item. The
            // reference leads to the viewed item, not into the iterator.
            const T& item = view.getData()[position];
            step();
            return item;
        }
        const T& peek() const
        {
            if (!hasItems())
                raiseNoMore("peek", __LINE__);
            return view.getData()[position];
        }
        void skip()
        {
            if (!hasItems())
                raiseNoMore("getNext", __LINE__);
            step();
        }
        bool equalTo(const Iterator& other) const noexcept
        {
            return sameView(other) && position == other.position;
        }
        // Iterators of different views are neither equal nor less, so this orders only those of
        // one view. It compares places in the view: of two backward iterators, the smaller is the
        // one further along.
        bool lessThan(const Iterator& other) const noexcept
        {
            return sameView(other) && position < other.position;
        }

        std::size_t getPosition() const noexcept { return position; }
        const ArrayT& getView() const noexcept { return view; }

    private:
        void step() noexcept
        {
            if (mode == iterForward)
                ++position;
            else if (mode == iterBackward)
                --position;
        }
        // Compares address and count, not contents; equal items stored elsewhere make a different
        // view.
        bool sameView(const Iterator& other) const noexcept
        {
            return view.getData() == other.view.getData() && view.getCount() == other.view.getCount();
        }
        [[noreturn]] static void raiseNoMore(const char* member, int line)
        {
            // The names are put together on the first failure for this iterator type and then
            // kept, so a normal walk doesn't pay for them.
            static const char* const getNextFn = _intr::memberFunctionName(typeid(Iterator), "getNext");
            static const char* const peekFn = _intr::memberFunctionName(typeid(Iterator), "peek");
            const char* fn = member[0] == 'p' ? peekFn : getNextFn;
            throwIteratorNoMoreItems(CodeLocation{fn, line, fn}, typeid(T));
        }

        std::size_t position;
        ArrayT view;
        int mode;
    };

    // The pieces of a text between separators: "1.2." split at '.' gives "1", "2" and "".
    class SplitIterator
    {
    public:
        using Piece = ArrayT<T, FlatArray<const T, ArrayRef<const T>>>;
        using ItemType = Piece;

        SplitIterator(const ArrayT& v, T separator) noexcept
            : sep(separator), view(v), piece(), valid(false), position(0)
        {
        }

        // The end itself still counts, as an empty piece can begin there. For "1.2." with count 4
        // the pieces start at 0, 2 and 4, the last one empty; the position then becomes 5 and the
        // walk ends. An empty text yields one empty piece.
        bool hasItems() const noexcept { return position <= view.getCount(); }
        // The piece from the position up to the next separator or the end of the text.
        const Piece& peek()
        {
            // The piece found is kept until getNext() clears valid, so repeated calls search only
            // once.
            if (!valid)
            {
                if (position > view.getCount())
                {
                    static const char* const fn = _intr::memberFunctionName(typeid(SplitIterator), "peek");
                    throwIteratorNoMoreItems(CORVANE_LOC(fn), typeid(SplitIterator));
                }
                const T* items = view.getData();
                std::size_t end = position;
                while (end < view.getCount() && !(items[end] == sep))
                    ++end;
                piece = Piece(items + position, end - position);
                valid = true;
            }
            return piece;
        }
        // Moves past the piece and its separator. The last piece has no separator, and the extra 1
        // takes the position beyond the count, which is what ends the walk. The returned reference
        // is to the member piece, which the next search overwrites, so copy it to keep it.
        const Piece& getNext()
        {
            peek();
            position += piece.getCount() + 1;
            valid = false;
            return piece;
        }

    private:
        T sep;
        ArrayT view;
        Piece piece;
        bool valid;
        std::size_t position;
    };

    Iterator getIterator(int mode = iterForward) const noexcept { return Iterator(*this, mode); }
    Iterator getFwdIterator() const noexcept { return Iterator(*this, iterForward); }
    Iterator getBackIterator() const noexcept { return Iterator(*this, iterBackward); }
    SplitIterator split(T separator) const noexcept { return SplitIterator(*this, separator); }

    // Three-way compare: -1 (this first, a proper prefix too), 0, 1, or 2 for items without an order.
    template <class OtherFlat> int compare(const ArrayT<T, OtherFlat>& other) const
    {
        return compareItems(getData(), getCount(), other.getData(), other.getCount());
    }

    // The shorter text is put first and the sign of the result turned round, so the loop can't
    // read past either end. "abc" against "ab" becomes "ab" against "abc", a proper prefix with
    // -1, and returns 1. A result of 2 has no sign and is passed on as it is.
    static int compareItems(const T* a, std::size_t na, const T* b, std::size_t nb)
    {
        if (na > nb)
        {
            const int r = compareItems(b, nb, a, na);
            return r == -1 ? 1 : r == 1 ? -1 : r;
        }
        if (na == 0)
            return nb == 0 ? 0 : -1;
        for (std::size_t i = 0; i < na; ++i)
        {
            if (a[i] == b[i])
                continue;
            if (a[i] < b[i])
                return -1;
            if (b[i] < a[i])
                return 1;
            // Neither equal nor less either way, as with a floating-point NaN. The comparison
            // stops at the first such pair, whatever follows.
            return 2;
        }
        // All of a matched, so only the counts can still differ, and a is never the longer one
        // here.
        return na == nb ? 0 : -1;
    }
};

// View of items given by pointer and count.
template <class T> using ArrayView = ArrayT<T, FlatArray<const T, ArrayRef<const T>>>;

} // namespace Corvane
