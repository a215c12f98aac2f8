// FilterWrite<Target,Filter>: a write iterator that feeds written items to the filter and writes the
// filter's output to Target (held by value; a SeqFileOutput shares its handle). The destructor
// flushes; its error propagates unless another exception is already unwinding.
#pragma once

#include "framework/core/Exception.h"
#include "framework/core/IteratorBase.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/ThrowHelpers.h"

#include <exception>
#include <type_traits>
#include <typeinfo>

namespace Corvane
{

template <class Target, class Filter>
class FilterWrite : public IWriteIterator<typename Filter::InputType, FilterWrite<Target, Filter>>
{
public:
    using ItemType = typename Filter::InputType;

    explicit FilterWrite(Target target, const Filter& filter = Filter())
        : target(target), filter(filter), uncaught(std::uncaught_exceptions())
    {
    }
    FilterWrite(const FilterWrite&) = delete;
    FilterWrite& operator=(const FilterWrite&) = delete;
    ~FilterWrite() noexcept(false)
    {
        try
        {
            flush();
        }
        catch (...)
        {
            rethrowUnlessUnwinding(uncaught);
        }
    }

    // Output the filter still holds goes first; a target without room raises WriteIteratorNoSpace
    // (item type of this writer) with the target's error as reason, the unwritten output kept.
    void write(ItemType c)
    {
        try
        {
            drain();
            filter.input(c);
            drain();
        }
        catch (const WriteIteratorNoSpace& e)
        {
            static const char* const fn = _intr::memberFunctionName(typeid(FilterWrite), "write");
            throw WriteIteratorNoSpace(CORVANE_LOC(fn), typeid(ItemType)) << e;
        }
    }
    // Room: the target takes items and the filter holds no unwritten output.
    bool hasItems() { return targetHasRoom() && !filter.hasOutput(); }
    bool canAccept() { return hasItems(); }
    void flush()
    {
        drain();
        filter.flush();
        drain();
        if constexpr (requires { target.flush(); })
            target.flush();
    }
    std::remove_reference_t<Target>& getTarget() { return target; }

private:
    bool targetHasRoom()
    {
        if constexpr (requires { target.canWrite(); })
            return target.canWrite();
        else if constexpr (requires { target.hasItems(); })
            return target.hasItems();
        else
            return target.canAccept();
    }
    void drain()
    {
        while (filter.hasOutput())
        {
            target.write(filter.peekOutput());
            filter.popOutput();
        }
    }

    Target target;
    Filter filter;
    int uncaught;
};

} // namespace Corvane
