// Concat<L,R>: the expression that `a + b + ...` of wide texts builds; nothing is copied until a
// String is made from it (one buffer of the final size) or two expressions are compared.
// Parts are views: the texts they point at must outlive the expression.
#pragma once

#include "framework/core/ArrayRef.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/StringCore.h"

#include <concepts>
#include <cstddef>
#include <type_traits>

namespace Corvane
{

class String;
template <class T> class StringRange;

// A run of `count` fill units (blanks by default).
struct Padding
{
    size_t count;
    wchar_t fill = L' ';
};

// A single unit as a part.
struct ConcatUnit
{
    wchar_t unit;
};

template <class L, class R> struct Concat
{
    L left;
    R right;

    [[nodiscard]] size_t getLength() const { return concatLength(left) + concatLength(right); }

    // Writes at most `limit` units; false once the writer reported a full buffer.
    template <class Writer> bool writeTo(Writer& w, size_t limit) const
    {
        size_t a = concatLength(left);
        if (a == 0)
            return concatWrite(right, w, limit);
        if (a >= limit)
            return concatWrite(left, w, limit);
        return concatWrite(left, w, a) && concatWrite(right, w, limit - a);
    }

    // Three-way compare of the texts the two expressions stand for (sign of ConstStringT::compare).
    template <class L2, class R2> [[nodiscard]] int compare(const Concat<L2, R2>& other) const;
};

// Leaf parts: views, single units, padding.
inline size_t concatLength(const ConstStringT<wchar_t>& s)
{
    return s.getLength();
}
inline size_t concatLength(const ConstStringT<wchar_t>* s)
{
    return s->getLength();
}
inline size_t concatLength(ConcatUnit)
{
    return 1;
}
inline size_t concatLength(const Padding& p)
{
    return p.count;
}
template <class L, class R> size_t concatLength(const Concat<L, R>& c)
{
    return c.getLength();
}

template <class Writer> bool concatWrite(const ConstStringT<wchar_t>& s, Writer& w, size_t limit)
{
    size_t n = s.getLength() < limit ? s.getLength() : limit;
    return w.write(s.getData(), n);
}
template <class Writer> bool concatWrite(ConcatUnit u, Writer& w, size_t limit)
{
    return limit == 0 || w.write(u.unit);
}
template <class Writer> bool concatWrite(const Padding& p, Writer& w, size_t limit)
{
    size_t n = p.count < limit ? p.count : limit;
    for (size_t i = 0; i < n; ++i)
        if (!w.write(p.fill))
            return false;
    return true;
}
template <class L, class R, class Writer> bool concatWrite(const Concat<L, R>& c, Writer& w, size_t limit)
{
    return c.writeTo(w, limit);
}

namespace _intr
{

// Collects the units of an expression into a caller's array (for comparisons).
struct ConcatFlatWriter
{
    wchar_t* out;
    size_t length = 0;
    bool write(wchar_t u)
    {
        out[length++] = u;
        return true;
    }
    bool write(const wchar_t* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            out[length++] = p[i];
        return true;
    }
};

template <class X> struct IsConcat : std::false_type
{
};
template <class L, class R> struct IsConcat<Concat<L, R>> : std::true_type
{
};

// Types that take part in `+` and how they are stored in the expression.
inline ConstStringT<wchar_t> concatPart(const ConstStringT<wchar_t>& s)
{
    return s;
}
inline ConstStringT<wchar_t> concatPart(const wchar_t* s)
{
    return ConstStringT<wchar_t>(s);
}
inline ConcatUnit concatPart(wchar_t c)
{
    return ConcatUnit{c};
}
inline Padding concatPart(const Padding& p)
{
    return p;
}
template <class L, class R> Concat<L, R> concatPart(const Concat<L, R>& c)
{
    return c;
}
ConstStringT<wchar_t> concatPart(const StringRange<wchar_t>& r);
inline ConstStringT<wchar_t> concatPart(const StringCore<wchar_t>& s)
{
    return s.getConstStr();
}
inline ConstStringT<wchar_t> concatPart(const ArrayRef<const wchar_t>& a)
{
    return {a.getData(), a.getCount()};
}
inline ConstStringT<wchar_t> concatPart(const ArrayRef<wchar_t>& a)
{
    return {a.getData(), a.getCount()};
}

template <class X>
concept ConcatClass = std::same_as<X, String> || std::same_as<X, ConstStringT<wchar_t>> ||
    std::same_as<X, StringRange<wchar_t>> || std::same_as<X, Padding> || IsConcat<X>::value ||
    std::same_as<X, ArrayRef<const wchar_t>> || std::same_as<X, ArrayRef<wchar_t>>;

template <class X>
concept ConcatOperand = ConcatClass<X> || std::same_as<X, const wchar_t*> || std::same_as<X, wchar_t*> ||
    std::same_as<X, wchar_t>;

} // namespace _intr

template <class A, class B>
requires(_intr::ConcatOperand<std::decay_t<A>>&& _intr::ConcatOperand<std::decay_t<B>> &&
         (_intr::ConcatClass<std::decay_t<A>> || _intr::ConcatClass<std::decay_t<B>>)) auto
operator+(const A& a, const B& b)
{
    using LP = decltype(_intr::concatPart(a));
    using RP = decltype(_intr::concatPart(b));
    return Concat<LP, RP>{_intr::concatPart(a), _intr::concatPart(b)};
}

template <class L, class R>
template <class L2, class R2>
int Concat<L, R>::compare(const Concat<L2, R2>& other) const
{
    size_t la = getLength(), lb = other.getLength();
    wchar_t small[256];
    wchar_t* a = la + lb <= 256 ? small : new wchar_t[la + lb];
    _intr::ConcatFlatWriter wa{a}, wb{a + la};
    writeTo(wa, la);
    other.writeTo(wb, lb);
    int r = ConstStringT<wchar_t>(a, la).compare(ConstStringT<wchar_t>(a + la, lb));
    if (a != small)
        delete[] a;
    return r;
}

} // namespace Corvane
