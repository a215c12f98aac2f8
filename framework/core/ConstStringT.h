// ConstStringT: a non-owning view {pointer, length} of a text; the caller keeps
// the text alive. Wide texts compare as unsigned 16-bit units, narrow texts as signed bytes.
#pragma once

#include <cstddef>

namespace Corvane
{

template <class T> class ConstStringT
{
public:
    constexpr ConstStringT() : ptr(nullptr), len(0) {}
    // Zero-terminated text; a null pointer is the empty view.
    constexpr ConstStringT(const T* text) : ptr(text), len(0)
    {
        if (text)
            while (text[len] != 0)
                ++len;
    }
    constexpr ConstStringT(const T* text, size_t length) : ptr(text), len(length) {}

    [[nodiscard]] constexpr const T* getData() const { return ptr; }
    [[nodiscard]] constexpr size_t getLength() const { return len; }
    [[nodiscard]] constexpr bool isEmpty() const { return len == 0; }
    constexpr const T& operator[](size_t i) const { return ptr[i]; }
    constexpr const T* begin() const { return ptr; }
    constexpr const T* end() const { return ptr + len; }

    // -1 when this text sorts first, 0 when equal, +1 when after; a proper prefix sorts first.
    [[nodiscard]] int compare(ConstStringT other) const { return -compareRev(*this, other); }

    // The order of compare with the sign reversed: +1 when a sorts first.
    [[nodiscard]] static int compareRev(ConstStringT a, ConstStringT b)
    {
        size_t common = a.len < b.len ? a.len : b.len;
        for (size_t i = 0; i < common; ++i)
        {
            auto ua = unitValue(a.ptr[i]);
            auto ub = unitValue(b.ptr[i]);
            if (ua < ub)
                return 1;
            if (ua > ub)
                return -1;
        }
        if (a.len < b.len)
            return 1;
        if (a.len > b.len)
            return -1;
        return 0;
    }

private:
    static constexpr unsigned unitValue(wchar_t c) { return static_cast<unsigned short>(c); }
    static constexpr int unitValue(char c) { return static_cast<signed char>(c); }
    static constexpr unsigned unitValue(unsigned char c) { return c; }

    const T* ptr;
    size_t len;
};

} // namespace Corvane
