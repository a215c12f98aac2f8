// TextFormat<T,Alloc>: renders a pattern with numbered placeholders ("%1", "%{04}2", "%%") and the
// arguments given to it, unit by unit, into an output. The pattern is a view of the caller's text
// unless it was decoded or copied into the formatter; arguments are kept as texts in its own arrays.
#pragma once

#include "framework/core/AutoArrayT.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/NumberConversion.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/String.h"
#include "framework/core/ThrowHelpers.h"
#include "framework/core/Utf8ToWideFilter.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Corvane
{

class IRuntimeAlloc;

// Replaces the text of a number argument before it is appended (text arguments never pass it).
class IFormatArgFilter
{
public:
    virtual ConstStringT<char> filter(char* buffer, const char* text, size_t length) = 0;
    virtual ~IFormatArgFilter() = default;
};

namespace _intr
{

// Room test of an output: canAccept() for write iterators, hasItems() for stream writers.
template <class Out> bool outputHasRoom(Out& out)
{
    if constexpr (requires { out.canAccept(); })
        return out.canAccept();
    else
        return out.hasItems();
}

template <class T> constexpr T formatNewline[] = {T('\r'), T('\n'), T(0)};

} // namespace _intr

template <class T, class Alloc> class TextFormat
{
public:
    TextFormat() = default;
    // The arrays take their blocks from alloc (policies that support it).
    explicit TextFormat(IRuntimeAlloc* alloc) : argText(alloc), patternCopy(alloc), argEnds(alloc) {}
    TextFormat(const TextFormat&) = delete;
    TextFormat& operator=(const TextFormat&) = delete;

    // The pattern view points at the caller's text, which must stay valid until rendering.
    void setPattern(ConstStringT<T> text)
    {
        pattern = text;
        clearArgs();
    }
    void setPattern(const T* text) { setPattern(ConstStringT<T>(text)); }
    // Copies the text into the formatter first.
    void setPatternCopy(ConstStringT<T> text)
    {
        patternCopy.clear();
        appendUnits(patternCopy, text.getData(), text.getLength());
        pattern = ConstStringT<T>(patternCopy.getData(), patternCopy.getCount());
        clearArgs();
    }
    // Narrow pattern: UTF-8 decoded in the wide instances, used as it is in the narrow ones.
    void setPatternChar(const char* text)
    {
        if (!text)
        {
            static const char* const fn = _intr::memberFunctionName(typeid(TextFormat), "setPatternChar");
            throwNullPointerException(CORVANE_LOC(fn));
        }
        setPatternChar(text, ConstStringT<char>(text).getLength());
    }
    void setPatternChar(const char* text, size_t length)
    {
        if (!text && length)
        {
            static const char* const fn = _intr::memberFunctionName(typeid(TextFormat), "setPatternChar");
            throwNullPointerException(CORVANE_LOC(fn));
        }
        if constexpr (std::is_same_v<T, wchar_t>)
        {
            patternCopy.clear();
            try
            {
                appendUtf8(patternCopy, text, length);
            }
            catch (...)
            { // a cut sequence: no pattern rather than half of one
                patternCopy.clear();
                pattern = ConstStringT<T>();
                clearArgs();
                throw;
            }
            pattern = ConstStringT<T>(patternCopy.getData(), patternCopy.getCount());
            clearArgs();
        }
        else
        {
            setPattern(ConstStringT<T>(reinterpret_cast<const T*>(text), length));
        }
    }

    // Text arguments, taken as they are; a null zero-terminated text is an empty argument.
    void setArg(ConstStringT<T> text)
    {
        appendUnits(argText, text.getData(), text.getLength());
        pushEnd();
    }
    void setArg(const T* text) { setArg(ConstStringT<T>(text)); }
    void setArg(T unit) { setArg(ConstStringT<T>(&unit, 1)); }
    void setArg(const String& text) requires std::is_same_v<T, wchar_t> { setArg(text.getConstStr()); }
    // Narrow text arguments: UTF-8 decoded in the wide instances. A null text raises NullPointerException.
    void setArgChar(const char* text)
    {
        if (!text)
        {
            static const char* const fn = _intr::memberFunctionName(typeid(TextFormat), "setArgChar");
            throwNullPointerException(CORVANE_LOC(fn));
        }
        setArgChar(text, ConstStringT<char>(text).getLength());
    }
    void setArgChar(const char* text, size_t length)
    {
        if (!text && length)
        {
            static const char* const fn = _intr::memberFunctionName(typeid(TextFormat), "setArgChar");
            throwNullPointerException(CORVANE_LOC(fn));
        }
        size_t before = argText.getCount();
        try
        {
            appendNarrow(text, length);
        }
        catch (...)
        { // the arguments stay as they were
            argText.trunc(argText.getCount() - before);
            throw;
        }
        pushEnd();
    }
    void setArgChar(char c) { setArgChar(&c, 1); }

    // Numbers in the current radix (floats with the precision and exponent bounds), through the filter.
    void setArgUnsigned(uint32_t v)
    {
        char buffer[100];
        appendNumber(buffer, _intr::unsignedNumberToString(v, buffer, radix));
    }
    void setArgSigned(int32_t v)
    {
        char buffer[100];
        appendNumber(buffer, _intr::signedNumberToString(v, buffer, sizeof buffer, radix));
    }
    void setArgUInt64(uint64_t v)
    {
        char buffer[100];
        appendNumber(buffer, _intr::unsignedNumberToString(v, buffer, radix));
    }
    void setArgInt64(int64_t v)
    {
        char buffer[100];
        appendNumber(buffer, _intr::signedNumberToString(v, buffer, sizeof buffer, radix));
    }
    void setArgFloat(float v) { setArgFloat(static_cast<double>(v)); }
    void setArgFloat(double v)
    {
        char buffer[100];
        appendNumber(buffer,
                     _intr::floatToString(buffer, sizeof buffer, precision, lowerExponent, upperExponent, v));
    }

    void clearArgs()
    {
        argEnds.clear();
        argText.clear();
    }
    [[nodiscard]] size_t getArgCount() const { return argEnds.getCount(); }

    void setRadix(int value) { radix = static_cast<uint32_t>(value); }
    void setPrecision(int value) { precision = value; }
    void setLowerExponent(int value) { lowerExponent = value; }
    void setUpperExponent(int value) { upperExponent = value; }
    void setArgFilter(IFormatArgFilter* f) { argFilter = f; }

    // Writes the rendered text into out (write(T), and canAccept() or hasItems() for room), then
    // clears the arguments. Texts are cut where the room ends; single units meet the output's error.
    template <class Out> void render(Out& out);

private:
    struct Options
    {
        size_t width = 0;
        T fill = T(' ');
        bool padBefore = false;
        bool forcePlus = false;
        bool signBeforeFill = false;
    };

    // Short runs go unit by unit: a block copy costs more than it saves below a few units.
    static constexpr size_t blockRun = 8;

    template <class Array> static void appendUnits(Array& a, const T* p, size_t n)
    {
        if (n >= blockRun)
        {
            a.append(p, n);
        }
        else if (n != 0)
        {
            a.addExtra(n);
            for (size_t k = 0; k < n; ++k)
                a.add(p[k]);
        }
    }
    void pushEnd() { argEnds.add(static_cast<unsigned int>(argText.getCount())); }
    void appendNarrow(const char* text, size_t length)
    {
        if constexpr (std::is_same_v<T, wchar_t>)
            appendUtf8(argText, text, length);
        else
            appendUnits(argText, reinterpret_cast<const T*>(text), length);
    }
    void appendNumber(char* buffer, ConstStringT<char> text)
    {
        if (text.getData() && argFilter)
            text = argFilter->filter(buffer, text.getData(), text.getLength());
        if (text.getData())
        {
            if constexpr (std::is_same_v<T, wchar_t>)
            {
                if (!argFilter && text.getLength() <= 100)
                {
                    wchar_t wide[100]; // digits, signs, point, 'E': ASCII
                    for (size_t i = 0; i < text.getLength(); ++i)
                        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
                    appendUnits(argText, wide, text.getLength());
                    pushEnd();
                    return;
                }
            }
            appendNarrow(text.getData(), text.getLength());
        }
        pushEnd();
    }

    // Units while the output has room; an array writer takes the whole run at once.
    template <class Out> static void writeText(Out& out, const T* p, size_t n)
    {
        if constexpr (requires(bool* ranOut) {
                          out.write(p, n, ranOut);
                          out.getRoom();
                      })
        {
            if (n >= blockRun)
            {
                out.write(p, n, nullptr);
                return;
            }
            size_t room = out.getRoom();
            size_t m = n < room ? n : room;
            for (size_t i = 0; i < m; ++i)
                out.write(p[i]);
        }
        else
        {
            for (size_t i = 0; i < n && _intr::outputHasRoom(out); ++i)
                out.write(p[i]);
        }
    }
    // Single units (pattern text, fill): each meets the output's error when there is no room; an array
    // writer with room for all takes them at once.
    template <class Out> static void writeUnits(Out& out, const T* p, size_t n)
    {
        if constexpr (requires(bool* ranOut) {
                          out.write(p, n, ranOut);
                          out.getRoom();
                      })
        {
            if (n >= blockRun && out.getRoom() >= n)
            {
                out.write(p, n, nullptr);
                return;
            }
        }
        for (size_t k = 0; k < n; ++k)
            out.write(p[k]);
    }
    static bool parseOptions(const T* p, size_t n, size_t& i, Options& o);
    template <class Out> static void writePadded(Out& out, const T* arg, size_t len, const Options& o);

    ConstStringT<T> pattern;
    AutoArrayT<T, Alloc> argText;
    AutoArrayT<T, Alloc> patternCopy;
    AutoArrayT<unsigned int, Alloc> argEnds;
    uint32_t radix = 10;
    int32_t precision = 6;
    int32_t lowerExponent = -3;
    int32_t upperExponent = 10;
    IFormatArgFilter* argFilter = nullptr;
    ConstStringT<T> newline{_intr::formatNewline<T>, 2};
};

template <class T, class Alloc>
bool TextFormat<T, Alloc>::parseOptions(const T* p, size_t n, size_t& i, Options& o)
{
    if (++i >= n)
        return false; // '{'
    if (p[i] == T('+') || p[i] == T('-'))
    {
        o.padBefore = true;
        o.forcePlus = p[i] == T('+');
        if (++i >= n)
            return false;
    }
    if (!(p[i] >= T('1') && p[i] <= T('9')))
    {
        o.fill = p[i]; // leading fill
        if (++i >= n)
            return false;
        o.signBeforeFill = o.padBefore;
        o.padBefore = true;
    }
    while (p[i] >= T('0') && p[i] <= T('9'))
    {
        o.width = o.width * 10 + static_cast<size_t>(p[i] - T('0'));
        if (++i >= n)
            return false;
    }
    if (p[i] == T('}'))
    {
        ++i;
        return true;
    }
    o.fill = p[i]; // trailing fill
    if (++i >= n || p[i] != T('}'))
        return false;
    ++i;
    return true;
}

template <class T, class Alloc>
template <class Out>
void TextFormat<T, Alloc>::writePadded(Out& out, const T* arg, size_t len, const Options& o)
{
    size_t pad = o.width > len ? o.width - len : 0;
    bool hasSign = arg[0] == T('-') || arg[0] == T('+');
    bool emitSign = o.forcePlus || arg[0] == T('-');
    T sign = hasSign ? arg[0] : T('+');
    if (emitSign && pad > 0 && !hasSign)
        --pad;
    if (o.signBeforeFill && emitSign)
        out.write(sign);
    if (o.padBefore)
        for (size_t k = 0; k < pad; ++k)
            out.write(o.fill);
    size_t from = 0;
    if (o.signBeforeFill)
    {
        if (emitSign && hasSign)
            from = 1;
    }
    else if (emitSign)
    {
        out.write(sign);
        if (hasSign)
            from = 1;
    }
    writeText(out, arg + from, len - from);
    if (!o.padBefore)
        for (size_t k = 0; k < pad; ++k)
            out.write(o.fill);
}

template <class T, class Alloc> template <class Out> void TextFormat<T, Alloc>::render(Out& out)
{
    const T* p = pattern.getData();
    const size_t n = pattern.getLength();
    const T* args = argText.getData();
    const size_t count = argEnds.getCount();
    if (n == 0)
    {
        writeText(out, args, argText.getCount());
        clearArgs();
        return;
    }
    size_t i = 0;
    while (i < n)
    {
        T u = p[i];
        if (u == T('\n'))
        {
            writeText(out, newline.getData(), newline.getLength());
            ++i;
            continue;
        }
        if (u != T('%'))
        {
            size_t run = 1;
            while (i + run < n && p[i + run] != T('%') && p[i + run] != T('\n'))
                ++run;
            writeUnits(out, p + i, run);
            i += run;
            continue;
        }
        if (i + 1 == n)
        {
            out.write(u);
            ++i;
            continue;
        }
        T v = p[i + 1];
        if (v == T('%') || v == T('\n'))
        {
            out.write(v);
            i += 2;
            continue;
        }
        ++i;
        Options o;
        bool withOptions = v == T('{') && parseOptions(p, n, i, o);
        uint32_t number = 0;
        while (i < n && p[i] >= T('0') && p[i] <= T('9'))
            number = number * 10 + static_cast<uint32_t>(p[i++] - T('0'));
        if (i < n && p[i] == T('%'))
            ++i;
        if (number == 0 || number > count)
            continue;
        size_t begin = number == 1 ? 0 : argEnds[number - 2];
        size_t len = argEnds[number - 1] - begin;
        if (withOptions && len > 0)
            writePadded(out, args + begin, len, o);
        else
            writeText(out, args + begin, len);
    }
    clearArgs();
}

} // namespace Corvane
