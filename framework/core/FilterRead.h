// FilterRead<Source,Filter>: an input iterator that reads items of Source, feeds them to the filter
// and hands out the filter's output items. It owns its copy of the source (a stream handle is shared).
#pragma once

#include "framework/core/IteratorBase.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/ThrowHelpers.h"

#include <cstdint>
#include <typeinfo>

namespace Corvane
{

template <class Source, class Filter>
class FilterRead : public IIterator<typename Filter::OutputType, FilterRead<Source, Filter>>
{
public:
    using ItemType = typename Filter::OutputType;

    explicit FilterRead(const Source& source, const Filter& filter = Filter())
        : source(source), filter(filter)
    {
    }
    FilterRead(const FilterRead&) = default;
    ~FilterRead() { state = 0; }

    // The next output item, produced if none is held; it stays held. Raises the filter's errors,
    // and IteratorNoMoreItems when the source and the filter are exhausted.
    const ItemType& getBuffer()
    {
        if (state == 1)
            return item;
        state = 0;
        while (!filter.hasOutput() && source.hasItems())
            filter.input(source.getNext());
        if (!filter.hasOutput())
        {
            filter.flush();
            if (!filter.hasOutput())
            {
                static const char* const fn = _intr::memberFunctionName(typeid(FilterRead), "getBuffer");
                throwIteratorNoMoreItems(CORVANE_LOC(fn), typeid(ItemType));
            }
        }
        item = filter.takeOutput();
        state = 1;
        return item;
    }
    const ItemType& peek() { return getBuffer(); }
    const ItemType& getNext()
    {
        const ItemType& r = getBuffer();
        state = 2;
        return r;
    }
    void skip() { getNext(); }
    // An item is held, the filter has (or can flush) output, or the source has items.
    bool hasItems()
    {
        return state == 1 || filter.hasOutput() || filter.canFlushOutput() || source.hasItems();
    }

    Source& getSource() { return source; }

protected:
    Source source;
    Filter filter;
    ItemType item{};
    uint8_t state = 0; // 0 none held, 1 held, 2 held and consumed
};

} // namespace Corvane
