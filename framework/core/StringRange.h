// StringRange<T>: a part {offset, length} of a string; it refers to the string (which must outlive it)
// and reads the string's current buffer. Offset and length are clamped to the string like `mid`.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/StringCore.h"

#include <cstddef>

namespace Corvane
{

template <class T> class StringRange
{
public:
    // {offset, min(length, size - offset)} when offset < size, else {0, 0}.
    StringRange(const StringCore<T>& str, size_t offset, size_t length) : str(str), offset(0), length(0)
    {
        size_t size = str.getLength();
        if (offset < size)
        {
            this->offset = offset;
            this->length = length < size - offset ? length : size - offset;
        }
    }
    // The first n units (all when n is not smaller than the length).
    static StringRange head(const StringCore<T>& s, size_t n) { return StringRange(s, 0, n); }
    // All but the last n units (empty when n is not smaller than the length).
    static StringRange allButLast(const StringCore<T>& s, size_t n)
    {
        size_t size = s.getLength();
        return StringRange(s, 0, n < size ? size - n : 0);
    }

    [[nodiscard]] size_t getOffset() const { return offset; }
    [[nodiscard]] size_t getLength() const { return length; }
    [[nodiscard]] const T* getData() const { return str.getData() ? str.getData() + offset : nullptr; }
    [[nodiscard]] ConstStringT<T> getConstStr() const { return ConstStringT<T>(getData(), length); }
    operator ConstStringT<T>() const { return getConstStr(); }

    // Forward scan; `passed` counts the units before the match (all units when none).
    bool findChar(T unit, size_t& passed) const
    {
        const T* p = getData();
        for (passed = 0; passed < length; ++passed)
            if (p[passed] == unit)
                return true;
        return false;
    }
    // Backward scan; `passed` counts the units after the match (all units when none).
    bool findLastChar(T unit, size_t& passed) const
    {
        const T* p = getData();
        for (passed = 0; passed < length; ++passed)
            if (p[length - 1 - passed] == unit)
                return true;
        return false;
    }

    [[nodiscard]] int compare(const StringRange& other) const
    {
        return getConstStr().compare(other.getConstStr());
    }
    [[nodiscard]] int compare(ConstStringT<T> other) const { return getConstStr().compare(other); }

private:
    const StringCore<T>& str;
    size_t offset;
    size_t length;
};

} // namespace Corvane
