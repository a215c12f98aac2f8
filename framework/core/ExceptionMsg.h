// Message builder interface that exceptions and the log write their messages into, and the argument
// collector (sink) its pattern setters return. The last copy of a sink renders the piece when it goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/SharedResource.h"
#include "framework/core/String.h"

namespace Corvane
{

class ExceptionMsg;
class IFormatArgFilter;

// Changes a builder setting between the arguments of a sink.
struct FormatOption
{
    enum Kind : std::uint32_t
    {
        radix = 0,
        precision = 1,
        lowerExponent = 2,
        upperExponent = 3
    };
    std::uint32_t kind;
    std::int32_t value;
};

namespace _intr
{

class ExceptionMsgBase
{
};
class ExceptionMsgBase2 : public ExceptionMsgBase
{
};

class ExceptionMsgSink : public SharedResource
{
public:
    explicit ExceptionMsgSink(ExceptionMsg& msg);
    ExceptionMsgSink(const ExceptionMsgSink& other);
    ExceptionMsgSink& operator=(const ExceptionMsgSink&) = delete;
    // Alone in its ring it flushes the builder, unless an exception is unwinding (a half-built piece is
    // dropped).
    virtual ~ExceptionMsgSink() noexcept(false);

    virtual ExceptionMsgSink& setRadix(int radix);
    virtual ExceptionMsgSink& setPrecision(int precision);
    virtual ExceptionMsgSink& setLowerExponent(int exponent);
    virtual ExceptionMsgSink& setUpperExponent(int exponent);

    ExceptionMsgSink& operator<<(std::int32_t v);
    ExceptionMsgSink& operator<<(std::uint32_t v);
    ExceptionMsgSink& operator<<(long v);
    ExceptionMsgSink& operator<<(unsigned long v);
    ExceptionMsgSink& operator<<(long long v);
    ExceptionMsgSink& operator<<(unsigned long long v);
    ExceptionMsgSink& operator<<(double v);
    ExceptionMsgSink& operator<<(float v);
    ExceptionMsgSink& operator<<(wchar_t v);
    ExceptionMsgSink& operator<<(char v);
    ExceptionMsgSink& operator<<(const wchar_t* v);
    ExceptionMsgSink& operator<<(const char* v);
    ExceptionMsgSink& operator<<(ConstStringT<wchar_t> v);
    ExceptionMsgSink& operator<<(ConstStringT<char> v);
    ExceptionMsgSink& operator<<(const String& v);
    ExceptionMsgSink& operator<<(const StringCore<char>& v);
    ExceptionMsgSink& operator<<(FormatOption option);

private:
    ExceptionMsg* m_msg;
    int m_uncaught;
};

} // namespace _intr

class ExceptionMsg : public _intr::ExceptionMsgBase2
{
public:
    virtual ExceptionMsg& arg(std::int32_t v) = 0;
    virtual ExceptionMsg& arg(std::uint32_t v) = 0;
    // Wide patterns are used in place: the text must stay valid until the next flush.
    virtual _intr::ExceptionMsgSink setPattern(const wchar_t* pattern) = 0;
    virtual _intr::ExceptionMsgSink setPattern(const wchar_t* pattern, std::size_t length) = 0;
    // Narrow patterns are decoded from UTF-8 into the builder's own copy; null raises NullPointerException.
    virtual _intr::ExceptionMsgSink setPattern(const char* pattern) = 0;
    virtual _intr::ExceptionMsgSink setPattern(const char* pattern, std::size_t length) = 0;
    virtual ExceptionMsg& setRadix(int radix) = 0;
    virtual ExceptionMsg& setPrecision(int precision) = 0;
    virtual ExceptionMsg& setLowerExponent(int exponent) = 0;
    virtual ExceptionMsg& setUpperExponent(int exponent) = 0;
    virtual ~ExceptionMsg() = default;
    virtual ExceptionMsg& setArgFilter(IFormatArgFilter* filter) = 0;
    virtual ExceptionMsg& arg(double v) = 0;
    virtual ExceptionMsg& arg(float v) = 0;
    virtual ExceptionMsg& arg(std::int64_t v) = 0;
    virtual ExceptionMsg& arg(std::uint64_t v) = 0;
    virtual ExceptionMsg& arg(wchar_t v) = 0;
    virtual ExceptionMsg& arg(const wchar_t* v) = 0;
    virtual ExceptionMsg& arg(const wchar_t* v, std::size_t length) = 0;
    virtual ExceptionMsg& arg(char v) = 0;
    virtual ExceptionMsg& arg(const char* v) = 0;
    virtual ExceptionMsg& arg(const char* v, std::size_t length) = 0;
    // Renders the pattern with the arguments given since it was set and clears the arguments.
    virtual ExceptionMsg& flush() = 0;
};

} // namespace Corvane
