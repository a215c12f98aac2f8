// TypeConversionFilter<From,To,Inner>: passes 8-bit items through, changing only their type
// (unsigned char <-> char). It holds at most one pending item. NullFilter<T> passes items unchanged.
#pragma once

namespace Corvane
{

template <class T> struct NullFilter
{
};

template <class From, class To, class Inner = NullFilter<From>> class TypeConversionFilter
{
    static_assert(sizeof(From) == 1 && sizeof(To) == 1, "8-bit items only");

public:
    using InputType = From;
    using OutputType = To;

    void input(From c)
    {
        item = c;
        held = true;
    }
    void flush() {}
    [[nodiscard]] bool hasOutput() const { return held; }
    [[nodiscard]] bool canFlushOutput() const { return false; }
    [[nodiscard]] To peekOutput() const { return static_cast<To>(item); }
    void popOutput() { held = false; }
    To takeOutput()
    {
        held = false;
        return static_cast<To>(item);
    }

private:
    From item = 0;
    bool held = false;
};

} // namespace Corvane
