// Error classes made from a message text constant with %1-style placeholders and the type of their argument:
//     extern const char* const errorX;   // "Cannot open '%1'"
//     using ErrorX = UserException<errorX, String>;
// VarArg carries several arguments; the last value of the list is %1, the first the highest number.
#pragma once

#include <cstdint>
#include <type_traits>

#include "framework/core/ExceptionClone.h"
#include "framework/core/ExceptionMsg.h"
#include "framework/core/String.h"

namespace Corvane
{

namespace _intr
{

// Wide text pointers are kept as a String copy, so copies of the exception outlive the raise site's text.
template <class T> struct StoredArg
{
    using type = T;
};
template <> struct StoredArg<const wchar_t*>
{
    using type = String;
};
template <> struct StoredArg<wchar_t*>
{
    using type = String;
};

} // namespace _intr

template <class... T> class VarArg;

template <> class VarArg<>
{
public:
    void feed(_intr::ExceptionMsgSink&) const {}
};

template <class First, class... Rest> class VarArg<First, Rest...>
{
public:
    VarArg(const First& first, const Rest&... rest) : m_value(first), m_rest(rest...) {}

    [[nodiscard]] const typename _intr::StoredArg<First>::type& getValue() const { return m_value; }

    // Innermost first: the last value of the list becomes %1.
    void feed(_intr::ExceptionMsgSink& sink) const
    {
        m_rest.feed(sink);
        sink << m_value;
    }

private:
    typename _intr::StoredArg<First>::type m_value;
    VarArg<Rest...> m_rest;
};

namespace _intr
{

template <class T> void feedUserArg(ExceptionMsgSink& sink, const T& value)
{
    sink << value;
}

template <class... T> void feedUserArg(ExceptionMsgSink& sink, const VarArg<T...>& value)
{
    value.feed(sink);
}

} // namespace _intr

template <const char* const& text, class Arg, class Base = Exception> class UserException : public Base
{
public:
    UserException(const CodeLocation& location, const Arg& arg) : Base(location), m_arg(arg) {}
    UserException(const UserException& other) = default;
    CORVANE_EXCEPTION_COPIES(UserException)

    void message(ExceptionMsg& msg) const override
    {
        auto sink = msg.setPattern(text);
        _intr::feedUserArg(sink, m_arg);
    }
    [[nodiscard]] const typename _intr::StoredArg<Arg>::type& getArg() const { return m_arg; }

private:
    typename _intr::StoredArg<Arg>::type m_arg;
};

} // namespace Corvane
