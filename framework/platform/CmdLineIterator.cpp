/*
 * Walks the items with two positions: index selects the item, and offset the letter inside a group
 * of short options, 0 meaning that the item is still untouched. peek classifies without moving,
 * next advances by one letter or item, and peekText takes what is left as a value.
 */
#include "framework/platform/CmdLineIterator.h"

#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

CmdLineIterator::CmdLineIterator(CmdLineItems itemList, std::size_t startIndex)
    : items(itemList), index(startIndex)
{
}

CmdLineItem CmdLineIterator::peek() const
{
    if (index >= items.getCount())
        throwIteratorNoMoreItems(CORVANE_LOC("Corvane::CmdLineIterator::peek"), typeid(CmdLineItem));
    const ConstStringT<wchar_t>& item = items.getData()[index];
    const wchar_t* text = item.getData();
    const std::size_t length = item.getLength();
    if (offset > 0)
    {
        if (offset >= length)
            return CmdLineItem{CmdLineItem::shortOption, ConstStringT<wchar_t>(text + length, 0)};
        return CmdLineItem{CmdLineItem::shortOption, ConstStringT<wchar_t>(text + offset, 1)};
    }
    // A lone "-" counts as plain text, while "--" gives a long option with an empty name.
    if (length <= 1 || text[0] != L'-')
        return CmdLineItem{CmdLineItem::plainText, item};
    if (text[1] == L'-')
        return CmdLineItem{CmdLineItem::longOption, ConstStringT<wchar_t>(text + 2, length - 2)};
    return CmdLineItem{CmdLineItem::shortOption, ConstStringT<wchar_t>(text + 1, 1)};
}

void CmdLineIterator::next()
{
    if (peek().kind != CmdLineItem::shortOption)
    {
        ++index;
        offset = 0;
        return;
    }
    // The first step skips the dash and the letter just read: "-abc" goes through offsets 0, 2 and
    // 3, then 4 reaches its length and moves to the next item.
    offset = offset == 0 ? 2 : offset + 1;
    if (offset >= items.getData()[index].getLength())
    {
        ++index;
        offset = 0;
    }
}

// Call next after reading the option letter: "-Tdir" is then at offset 2 and gives "dir".
ConstStringT<wchar_t> CmdLineIterator::peekText()
{
    if (index >= items.getCount())
        throwIteratorNoMoreItems(CORVANE_LOC("Corvane::CmdLineIterator::peekText"),
                                 typeid(ConstStringT<wchar_t>));
    const ConstStringT<wchar_t>& item = items.getData()[index];
    const std::size_t from = offset < item.getLength() ? offset : item.getLength();
    ++index;
    offset = 0;
    return ConstStringT<wchar_t>(item.getData() + from, item.getLength() - from);
}

} // namespace Corvane
