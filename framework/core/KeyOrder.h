// Key orders of the maps and sets: each container instance names its order as a template argument.
// An order answers less (operator()) and a three-way compare (-1, 0, +1) that the trees use while descending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

// Ascending UTF-16 code units, a proper prefix first (the order of ConstStringT::compareRev, sign reversed).
struct StringOrder
{
    static int compare(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
    {
        const wchar_t* pa = a.getData();
        const wchar_t* pb = b.getData();
        const std::size_t la = a.getLength();
        const std::size_t lb = b.getLength();
        const std::size_t n = la < lb ? la : lb;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
        { // four units at a time up to the first difference
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, pa + i, sizeof x);
            std::memcpy(&y, pb + i, sizeof y);
            if (x != y)
                break;
        }
        for (; i < n; ++i)
        {
            const auto ua = static_cast<unsigned short>(pa[i]);
            const auto ub = static_cast<unsigned short>(pb[i]);
            if (ua != ub)
                return ua < ub ? -1 : 1;
        }
        return la < lb ? -1 : (la > lb ? 1 : 0);
    }
    bool operator()(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b) const { return compare(a, b) < 0; }
};

// Case-insensitive order over the length of the shorter text (A-Z fold onto a-z, everything else by code
// unit; a zero unit in both ends the comparison); when no difference is found the shorter text sorts first.
struct StringNoCaseOrder
{
    static int compare(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b);
    bool operator()(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b) const { return compare(a, b) < 0; }
};

// Unsigned address order of pointer keys.
struct AddressOrder
{
    template <class P> static int compare(P* a, P* b)
    {
        const auto x = reinterpret_cast<std::uintptr_t>(a);
        const auto y = reinterpret_cast<std::uintptr_t>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    template <class P> bool operator()(P* a, P* b) const { return compare(a, b) < 0; }
};

// Type identities (const std::type_info*): null before every type, then the run time's collation of types.
struct TypeInfoOrder
{
    static bool less(const std::type_info* a, const std::type_info* b)
    {
        return a != b && b != nullptr && (a == nullptr || a->before(*b));
    }
    static int compare(const std::type_info* a, const std::type_info* b)
    {
        return less(a, b) ? -1 : (less(b, a) ? 1 : 0);
    }
    bool operator()(const std::type_info* a, const std::type_info* b) const { return less(a, b); }
};

// The key type's own operator< (numbers).
struct NaturalOrder
{
    template <class T> static int compare(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
    template <class T> bool operator()(const T& a, const T& b) const { return a < b; }
};

} // namespace Corvane
