// Priority filter: items go in with input and come out greatest first (by Less) with output. A binary heap in
// an AutoArrayT owned by the filter, plus one overflow slot that takes an item the array cannot grow for.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <typeinfo>
#include <utility>

#include "framework/core/AllocatorLimitException.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

template <class T, class Less = std::less<T>, class Alloc = StdAlloc> class SortFilter
{
public:
    SortFilter() = default;

    // Adds an item. When the array cannot grow the item is parked in the overflow slot; when that slot is
    // taken already, WriteIteratorNoSpace (reason: the allocator's error) is raised and nothing changes.
    void input(const T& item)
    {
        if (m_overflow)
        {
            try
            {
                m_items.add(*m_overflow);
            }
            catch (const AllocatorLimitException& limit)
            {
                static const char* const fn = _intr::memberFunctionName(typeid(SortFilter), "input");
                throw WriteIteratorNoSpace(CORVANE_LOC(fn), typeid(T)) << limit;
            }
            siftUp();
            m_overflow.reset();
        }
        try
        {
            m_items.add(item);
        }
        catch (const AllocatorLimitException&)
        {
            m_overflow.emplace(item);
            return;
        }
        siftUp();
    }

    // The greatest item, removed; IteratorNoMoreItems when the filter is empty.
    T output()
    {
        if (m_overflow)
        {
            if (m_heapSize != 0 && !m_less(m_items[0], *m_overflow))
            {
                T top = std::move(m_items[0]);
                m_items[0] = std::move(*m_overflow);
                m_overflow.reset();
                siftDown();
                return top;
            }
            T parked = std::move(*m_overflow);
            m_overflow.reset();
            return parked;
        }
        if (m_heapSize == 0)
        {
            static const char* const fn = _intr::memberFunctionName(typeid(SortFilter), "output");
            throwIteratorNoMoreItems(CORVANE_LOC(fn), typeid(T));
        }
        T top = m_items[0];
        --m_heapSize;
        if (m_heapSize != 0)
        {
            std::swap(m_items[0], m_items[m_heapSize]);
            siftDown();
        }
        m_items.trunc(1);
        return top;
    }

    [[nodiscard]] bool hasItems() const { return m_heapSize != 0 || m_overflow.has_value(); }
    [[nodiscard]] std::size_t getCount() const { return m_heapSize + (m_overflow ? 1 : 0); }
    [[nodiscard]] bool isOverflowOccupied() const { return m_overflow.has_value(); }

private:
    void siftUp()
    {
        std::size_t i = m_heapSize;
        if (i >= m_items.getCount())
            return;
        while (i > 0)
        {
            const std::size_t parent = (i - 1) / 2;
            if (!m_less(m_items[parent], m_items[i]))
                break;
            std::swap(m_items[parent], m_items[i]);
            i = parent;
        }
        ++m_heapSize;
    }

    void siftDown()
    {
        std::size_t i = 0;
        std::size_t child = 1;
        while (child < m_heapSize)
        {
            if (child + 1 < m_heapSize && m_less(m_items[child], m_items[child + 1]))
                ++child;
            if (!m_less(m_items[i], m_items[child]))
                break;
            std::swap(m_items[i], m_items[child]);
            i = child;
            child = 2 * i + 1;
        }
    }

    AutoArrayT<T, Alloc> m_items;
    std::optional<T> m_overflow;
    std::size_t m_heapSize = 0;
    [[no_unique_address]] Less m_less;
};

} // namespace Corvane
