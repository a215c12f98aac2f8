// Test and benchmark support: a std::vector exchanged through a Serializer as an array of the token
// stream, each item by a given routine; StringList, a list of strings exchanged that way.
#pragma once

#include <utility>
#include <vector>

#include "framework/core/String.h"

namespace TrmSetupTest
{

// Reading replaces items with what the array holds; exchangeItem(ser, item) exchanges one item.
template <class S, class T, class ExchangeItem>
void serializeVector(S& ser, std::vector<T>& items, ExchangeItem exchangeItem)
{
    auto& st = ser.getStream();
    if constexpr (S::isReading)
    {
        items.clear();
        st.openArray();
        while (st.nextItem())
        {
            T item;
            exchangeItem(ser, item);
            items.push_back(std::move(item));
        }
        st.closeArray();
    }
    else
    {
        st.openArray();
        for (T& item : items)
        {
            st.nextItem();
            exchangeItem(ser, item);
        }
        st.closeArray();
    }
}

struct StringList
{
    std::vector<Corvane::String> items;

    template <class S> void serialize(S& ser)
    {
        serializeVector(ser, items, [](S& s, Corvane::String& item) { s.getStream().exchange(item); });
    }
};

} // namespace TrmSetupTest
