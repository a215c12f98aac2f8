// A message builder that does nothing: the feed of a record that its level does not admit is bound to one
// and swallows its arguments.
#pragma once

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

// Accepts a whole chain of message calls and drops patterns, arguments and format settings unread.
// The overrides return this object or a sink bound to it, so a chain carries on without a test at
// the call site. There is no state, so the order and number of calls do not matter.
class NullLogFormatter : public ExceptionMsg
{
public:
    NullLogFormatter() = default;
    // The empty body makes the ExceptionMsg base start afresh instead of being copied.
    NullLogFormatter(const NullLogFormatter&) {}
    NullLogFormatter& operator=(const NullLogFormatter&) { return *this; }

    // An overload added to ExceptionMsg needs an empty counterpart here, or these objects would
    // not swallow it.
    ExceptionMsg& arg(std::int32_t) override { return *this; }
    ExceptionMsg& arg(std::uint32_t) override { return *this; }
    // The pattern pointer is not followed, so even null does no harm here.
    _intr::ExceptionMsgSink setPattern(const wchar_t*) override { return _intr::ExceptionMsgSink(*this); }
    _intr::ExceptionMsgSink setPattern(const wchar_t*, std::size_t) override
    {
        return _intr::ExceptionMsgSink(*this);
    }
    _intr::ExceptionMsgSink setPattern(const char*) override { return _intr::ExceptionMsgSink(*this); }
    _intr::ExceptionMsgSink setPattern(const char*, std::size_t) override
    {
        return _intr::ExceptionMsgSink(*this);
    }
    ExceptionMsg& setRadix(int) override { return *this; }
    ExceptionMsg& setPrecision(int) override { return *this; }
    ExceptionMsg& setLowerExponent(int) override { return *this; }
    ExceptionMsg& setUpperExponent(int) override { return *this; }
    // The filter is neither kept nor called, so it need not outlive this call.
    ExceptionMsg& setArgFilter(IFormatArgFilter*) override { return *this; }
    ExceptionMsg& arg(double) override { return *this; }
    ExceptionMsg& arg(float) override { return *this; }
    ExceptionMsg& arg(std::int64_t) override { return *this; }
    ExceptionMsg& arg(std::uint64_t) override { return *this; }
    ExceptionMsg& arg(wchar_t) override { return *this; }
    ExceptionMsg& arg(const wchar_t*) override { return *this; }
    ExceptionMsg& arg(const wchar_t*, std::size_t) override { return *this; }
    ExceptionMsg& arg(char) override { return *this; }
    ExceptionMsg& arg(const char*) override { return *this; }
    ExceptionMsg& arg(const char*, std::size_t) override { return *this; }
    ExceptionMsg& flush() override { return *this; }
};

} // namespace Corvane
