// Bases of the framework's iterators. IteratorBase and WriteIteratorBase give every concrete iterator
// (CRTP: Impl is the iterator class) the block transfers with their short-transfer rules.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "framework/core/RaiseSite.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

template <class T, class Impl> class IteratorBase
{
public:
    // Reads up to count items into buffer. A short read is fine unless exact is set, which then raises
    // IteratorNoMoreItems; the items read so far stay consumed. A failing getNext after some items ends a
    // non-exact read quietly.
    std::size_t blockRead(T* buffer, std::size_t count, bool exact)
    {
        if (count == 0)
            return 0;
        Impl& self = static_cast<Impl&>(*this);
        std::size_t n = 0;
        try
        {
            while (n < count && self.hasItems())
            {
                buffer[n] = self.getNext();
                ++n;
            }
        }
        catch (...)
        {
            if (n > 0 && !exact)
                return n;
            throw;
        }
        if (!exact || n == count)
            return n;
        static const char* const fn = _intr::memberFunctionName(typeid(IteratorBase), "blockRead");
        throwIteratorNoMoreItems(CORVANE_LOC(fn), typeid(T));
    }
};

template <class T, class Impl> class WriteIteratorBase
{
public:
    // Writes count items from buffer while the iterator accepts them. A short write is fine unless exact is
    // set, which then raises WriteIteratorNoSpace; the items written so far stay written.
    std::size_t blockWrite(const T* buffer, std::size_t count, bool exact)
    {
        if (count == 0)
            return 0;
        Impl& self = static_cast<Impl&>(*this);
        std::size_t n = 0;
        while (n < count && self.canAccept())
        {
            self.write(buffer[n]);
            ++n;
        }
        if (n == count || !exact)
            return n;
        static const char* const fn = _intr::memberFunctionName(typeid(WriteIteratorBase), "blockWrite");
        throwWriteIteratorNoSpace(CORVANE_LOC(fn), typeid(T));
    }
};

// Marker bases of reading and writing iterators over items of type T.
template <class T, class Impl> class IIterator : public IteratorBase<T, Impl>
{
public:
    using ItemType = T;
};

template <class T, class Impl> class IWriteIterator : public WriteIteratorBase<T, Impl>
{
public:
    using ItemType = T;
};

} // namespace Corvane
