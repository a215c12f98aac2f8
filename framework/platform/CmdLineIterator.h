// Reads command-line items as short options (groups such as -abc give a, b, c), long options (--name) and
// plain words. The items stay their owner's; the iterator holds views.
#pragma once

#include <cstddef>

#include "framework/core/ConstStringT.h"
#include "framework/platform/IApp.h"

namespace Corvane
{

class CmdLineItem
{
public:
    enum Kind
    {
        shortOption = 0,
        longOption = 1,
        plainText = 2
    };

    Kind kind;
    // The option letter (empty when a group is exhausted), the long option's name, or the whole item.
    ConstStringT<wchar_t> text;
};

class CmdLineIterator
{
public:
    CmdLineIterator(CmdLineItems items, std::size_t startIndex = 0);

    [[nodiscard]] bool hasItems() const { return index < items.getCount(); }
    // The current item; IteratorNoMoreItems at the end.
    [[nodiscard]] CmdLineItem peek() const;
    // Past the item peek returns (the next letter of a group, or the next item).
    void next();
    // The rest of the current item (an option's value: -Tdir gives dir; after -T the whole next item),
    // then moves to the next item. IteratorNoMoreItems at the end.
    ConstStringT<wchar_t> peekText();

    [[nodiscard]] std::size_t getIndex() const { return index; }
    [[nodiscard]] std::size_t getOffset() const { return offset; }

private:
    CmdLineItems items;
    std::size_t index;
    std::size_t offset = 0;
};

} // namespace Corvane
