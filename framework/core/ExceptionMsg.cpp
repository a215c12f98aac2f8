/*
 * Hands the arguments streamed after a pattern to the message builder and makes the builder render
 * the piece once the last sink is gone. A sink stores no arguments: each operator passes its value
 * on at once, so the order of streaming decides which value is %1, %2 and so on. The sink returned
 * by setPattern is normally a temporary, so rendering happens at the end of the full expression.
 * Copies share one builder, which must outlive them all.
 */
#include "framework/core/ExceptionMsg.h"

#include <exception>

namespace Corvane::_intr
{

// The count is taken at creation so that a sink made in a destructor during unwinding still works:
// 1 at creation and 1 at the end flushes, while an operand that raises makes it 2 and the piece is
// dropped.
ExceptionMsgSink::ExceptionMsgSink(ExceptionMsg& msg) : m_msg(&msg), m_uncaught(std::uncaught_exceptions()) {}

// Joins the ring of other, but takes a fresh count, since the copy may be made at a different
// unwinding depth.
ExceptionMsgSink::ExceptionMsgSink(const ExceptionMsgSink& other)
    : SharedResource(other), m_msg(other.m_msg), m_uncaught(std::uncaught_exceptions())
{
}

// Declared noexcept(false) because flush may raise; a destructor is noexcept by default and would
// end the program. isShared is asked while this sink is still in the ring.
ExceptionMsgSink::~ExceptionMsgSink() noexcept(false)
{
    // The ring is left by SharedResource's destructor, also when flush raises.
    if (!isShared() && std::uncaught_exceptions() <= m_uncaught)
        m_msg->flush();
}

// The setting lives in the builder, so it also holds for arguments streamed through other copies
// of this sink.
ExceptionMsgSink& ExceptionMsgSink::setRadix(int radix)
{
    m_msg->setRadix(radix);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::setPrecision(int precision)
{
    m_msg->setPrecision(precision);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::setLowerExponent(int exponent)
{
    m_msg->setLowerExponent(exponent);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::setUpperExponent(int exponent)
{
    m_msg->setUpperExponent(exponent);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(std::int32_t v)
{
    m_msg->arg(v);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(std::uint32_t v)
{
    m_msg->arg(v);
    return *this;
}

// The size of long depends on the platform, and the builder has only fixed-width overloads.
// Widening to 64 bits keeps the value, sign included, and avoids an ambiguous call.
ExceptionMsgSink& ExceptionMsgSink::operator<<(long v)
{
    m_msg->arg(static_cast<std::int64_t>(v));
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(unsigned long v)
{
    m_msg->arg(static_cast<std::uint64_t>(v));
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(long long v)
{
    m_msg->arg(static_cast<std::int64_t>(v));
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(unsigned long long v)
{
    m_msg->arg(static_cast<std::uint64_t>(v));
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(double v)
{
    m_msg->arg(v);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(float v)
{
    m_msg->arg(v);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(wchar_t v)
{
    m_msg->arg(v);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(char v)
{
    m_msg->arg(v);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(const wchar_t* v)
{
    m_msg->arg(v);
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(const char* v)
{
    m_msg->arg(v);
    return *this;
}

// Passing the length means the text needs no terminating null.
ExceptionMsgSink& ExceptionMsgSink::operator<<(ConstStringT<wchar_t> v)
{
    m_msg->arg(v.getData(), v.getLength());
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(ConstStringT<char> v)
{
    m_msg->arg(v.getData(), v.getLength());
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(const String& v)
{
    m_msg->arg(v.getData(), v.getLength());
    return *this;
}

ExceptionMsgSink& ExceptionMsgSink::operator<<(const StringCore<char>& v)
{
    m_msg->arg(v.getData(), v.getLength());
    return *this;
}

// The kind is a plain integer, so a value outside 0 to 3 can arrive; it changes nothing and the
// chain goes on.
ExceptionMsgSink& ExceptionMsgSink::operator<<(FormatOption option)
{
    switch (option.kind)
    {
    case FormatOption::radix:
        m_msg->setRadix(option.value);
        break;
    case FormatOption::precision:
        m_msg->setPrecision(option.value);
        break;
    case FormatOption::lowerExponent:
        m_msg->setLowerExponent(option.value);
        break;
    case FormatOption::upperExponent:
        m_msg->setUpperExponent(option.value);
        break;
    default:
        break;
    }
    return *this;
}

} // namespace Corvane::_intr
