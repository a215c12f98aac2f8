// Message builder that renders each piece with TextFormat and appends it to its own output; N characters
// of output, argument text, pattern copy and argument ends live inline, beyond that on the global heap.
// ExceptionMsgImpl<2048> composes exception messages on the stack; ExceptionMsgImpl<256> is the log's base.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/ExceptionMsg.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/String.h"
#include "framework/core/TextFormat.h"

namespace Corvane
{

// Two members share the work: m_format gathers the pattern, settings and arguments, and m_output
// collects finished text. Nothing moves from the first to the second until flush.
template <std::size_t N> class ExceptionMsgImpl : public ExceptionMsg
{
public:
    using Output = AutoArrayT<wchar_t, SmallAlloc<N>>;

    ExceptionMsgImpl() = default;
    // Sinks keep a pointer to the builder that made them, so a copied builder would not receive
    // what is streamed through existing sinks.
    ExceptionMsgImpl(const ExceptionMsgImpl&) = delete;
    ExceptionMsgImpl& operator=(const ExceptionMsgImpl&) = delete;

    // The arg overloads return the builder and not a sink, so a chain of direct calls renders
    // nothing by itself; flush must then be called.
    ExceptionMsg& arg(std::int32_t v) override
    {
        m_format.setArgSigned(v);
        return *this;
    }
    ExceptionMsg& arg(std::uint32_t v) override
    {
        m_format.setArgUnsigned(v);
        return *this;
    }
    // The sink is built directly in the caller's place, so no extra copy dies here and flushes
    // early. When the caller ignores the result, the piece is rendered at the end of that
    // statement, which is how a pattern without arguments is written.
    _intr::ExceptionMsgSink setPattern(const wchar_t* pattern) override
    {
        m_format.setPattern(ConstStringT<wchar_t>(pattern));
        return _intr::ExceptionMsgSink(*this);
    }
    _intr::ExceptionMsgSink setPattern(const wchar_t* pattern, std::size_t length) override
    {
        // A null pattern counts as empty whatever the length says: null with length 5 becomes null
        // with length 0.
        m_format.setPattern(ConstStringT<wchar_t>(pattern, pattern ? length : 0));
        return _intr::ExceptionMsgSink(*this);
    }
    // A null pattern raises inside setPatternChar, before a sink exists, so no flush follows.
    _intr::ExceptionMsgSink setPattern(const char* pattern) override
    {
        m_format.setPatternChar(pattern);
        return _intr::ExceptionMsgSink(*this);
    }
    // Pointer and length go on unchanged; unlike the wide overload, this one does not turn null
    // into empty text.
    _intr::ExceptionMsgSink setPattern(const char* pattern, std::size_t length) override
    {
        m_format.setPatternChar(pattern, length);
        return _intr::ExceptionMsgSink(*this);
    }
    ExceptionMsg& setRadix(int radix) override
    {
        m_format.setRadix(radix);
        return *this;
    }
    ExceptionMsg& setPrecision(int precision) override
    {
        m_format.setPrecision(precision);
        return *this;
    }
    ExceptionMsg& setLowerExponent(int exponent) override
    {
        m_format.setLowerExponent(exponent);
        return *this;
    }
    ExceptionMsg& setUpperExponent(int exponent) override
    {
        m_format.setUpperExponent(exponent);
        return *this;
    }
    ExceptionMsg& setArgFilter(IFormatArgFilter* filter) override
    {
        m_format.setArgFilter(filter);
        return *this;
    }
    ExceptionMsg& arg(double v) override
    {
        m_format.setArgFloat(v);
        return *this;
    }
    ExceptionMsg& arg(float v) override
    {
        m_format.setArgFloat(v);
        return *this;
    }
    ExceptionMsg& arg(std::int64_t v) override
    {
        m_format.setArgInt64(v);
        return *this;
    }
    ExceptionMsg& arg(std::uint64_t v) override
    {
        m_format.setArgUInt64(v);
        return *this;
    }
    ExceptionMsg& arg(wchar_t v) override
    {
        m_format.setArg(v);
        return *this;
    }
    ExceptionMsg& arg(const wchar_t* v) override
    {
        m_format.setArg(ConstStringT<wchar_t>(v));
        return *this;
    }
    ExceptionMsg& arg(const wchar_t* v, std::size_t length) override
    {
        // Null text with a length is cut to length 0 but is still handed over as an argument.
        m_format.setArg(ConstStringT<wchar_t>(v, v ? length : 0));
        return *this;
    }
    ExceptionMsg& arg(char v) override
    {
        m_format.setArgChar(v);
        return *this;
    }
    ExceptionMsg& arg(const char* v) override
    {
        m_format.setArgChar(v);
        return *this;
    }
    ExceptionMsg& arg(const char* v, std::size_t length) override
    {
        m_format.setArgChar(v, length);
        return *this;
    }
    // Normally called by the last sink. Output of earlier flushes stays, so pieces join up:
    // rendering "ab" and then "cd" leaves "abcd".
    ExceptionMsg& flush() override
    {
        typename Output::WriteIter out(m_output, 0xFFFFFFFFu);
        m_format.render(out);
        return *this;
    }

    // Everything rendered so far.
    [[nodiscard]] String getText() const { return String(m_output.getData(), m_output.getCount()); }
    // The view points into m_output, so use it before the next flush or clearText and while the
    // builder lives. getText gives a String for longer use.
    [[nodiscard]] ConstStringT<wchar_t> getView() const
    {
        return ConstStringT<wchar_t>(m_output.getData(), m_output.getCount());
    }

protected:
    // Drops everything rendered so far (a builder that renders one piece at a time).
    void clearText() { m_output.clear(); }

private:
    // Holds rendered text only; a piece dropped during unwinding never gets here.
    Output m_output;
    // Has inline room of its own besides that of m_output, so N counts several times in the size
    // of the object.
    TextFormat<wchar_t, SmallAlloc<N>> m_format;
};

// Stops each including file from instantiating these two sizes again. Another N still works, but
// is then compiled wherever it is used.
extern template class ExceptionMsgImpl<2048>;
extern template class ExceptionMsgImpl<256>;

} // namespace Corvane
