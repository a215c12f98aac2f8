// String: the reference-counted wide (UTF-16) string; copies share one buffer, null is empty.
// New strings are built in one allocation of their final size (texts, arrays, UTF-8, `a + b`).
#pragma once

#include "framework/core/ArrayT.h"
#include "framework/core/Concat.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/StringCore.h"

#include <cstddef>

namespace Corvane
{

class IRuntimeAlloc;

// A string buffer as the flat items of an array view: the view is the string itself, so iterators
// refer to the String ({position, String, direction}); the terminator is not an item.
template <class T> class FlatArray<const T, StringCore<T>> : public StringCore<T>
{
public:
    FlatArray() = default;
    [[nodiscard]] size_t getCount() const { return this->getLength(); }
};

class String : public ArrayT<wchar_t, FlatArray<const wchar_t, StringCore<wchar_t>>>
{
public:
    String() = default;
    String(const String&) = default;
    String(String&&) noexcept = default;
    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;

    // A null pointer or an empty text gives a closed one-unit buffer (not a null String).
    String(const wchar_t* text) : String(nullptr, text) {}
    String(IRuntimeAlloc* alloc, const wchar_t* text);
    String(const wchar_t* text, size_t length) : String(nullptr, text, length) {}
    String(IRuntimeAlloc* alloc, const wchar_t* text, size_t length);
    String(ConstStringT<wchar_t> text) : String(nullptr, text.getData(), text.getLength()) {}
    String(IRuntimeAlloc* alloc, ConstStringT<wchar_t> text) : String(alloc, text.getData(), text.getLength())
    {
    }

    // Any range with getData() and getLength() (ArrayRef, StringRange, AutoArrayT::Range).
    template <class Array>
    requires requires(const Array& a)
    {
        {
            a.getData()
            } -> std::convertible_to<const wchar_t*>;
        {
            a.getLength()
            } -> std::convertible_to<size_t>;
    }
    explicit String(const Array& a, IRuntimeAlloc* alloc = nullptr)
        : String(alloc, a.getData(), a.getLength())
    {
    }
    // Any array with getData() and getCount() (AutoArrayT).
    template <class Array>
    requires requires(const Array& a)
    {
        {
            a.getData()
            } -> std::convertible_to<const wchar_t*>;
        {
            a.getCount()
            } -> std::convertible_to<size_t>;
    }
    explicit String(const Array& a, IRuntimeAlloc* alloc = nullptr) : String(alloc, a.getData(), a.getCount())
    {
    }

    // UTF-8 text, strictly decoded (InvalidUTF8Character propagates, the String stays null).
    explicit String(const char* utf8) : String(nullptr, utf8) {}
    String(IRuntimeAlloc* alloc, const char* utf8);
    String(const char* utf8, size_t length) : String(nullptr, utf8, length) {}
    String(IRuntimeAlloc* alloc, const char* utf8, size_t length);

    // One buffer holding all parts of a concatenation.
    template <class L, class R> String(const Concat<L, R>& expr) : String(nullptr, expr) {}
    template <class L, class R> String(IRuntimeAlloc* alloc, const Concat<L, R>& expr)
    {
        size_t total = expr.getLength();
        WriteIterator w = allocWriter(total, alloc);
        expr.writeTo(w, total);
    }

    // A private copy through the global string allocator.
    [[nodiscard]] String duplicate() const;
    // The UTF-8 form, allocated through this String's allocator.
    [[nodiscard]] StringCore<char> getUtf8() const;
    // Index of the last occurrence of unit, -1 when absent.
    [[nodiscard]] ptrdiff_t findLast(wchar_t unit) const;

    bool operator==(ConstStringT<wchar_t> other) const
    {
        return ConstStringT<wchar_t>::compareRev(getConstStr(), other) == 0;
    }
    bool operator!=(ConstStringT<wchar_t> other) const { return !(*this == other); }
    bool operator==(const String& other) const { return *this == other.getConstStr(); }
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator==(const wchar_t* other) const { return *this == ConstStringT<wchar_t>(other); }
    bool operator!=(const wchar_t* other) const { return !(*this == other); }

    // Three-way compare of the texts (-1: this sorts first).
    [[nodiscard]] int compare(ConstStringT<wchar_t> other) const { return getConstStr().compare(other); }
};

} // namespace Corvane
