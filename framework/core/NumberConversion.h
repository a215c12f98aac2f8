// Number <-> text conversion on caller-supplied narrow buffers: integers in radix 2..36
// (upper-case digits), floats in fixed or mantissa/exponent notation, and digit texts back to numbers.
#pragma once

#include "framework/core/ConstStringT.h"

#include <cstddef>
#include <cstdint>

namespace Corvane
{
namespace _intr
{

// Writes the digits of v (most significant first) into at most `room` characters at buffer.
// Returns the position after the last digit, or null when they do not fit; 0 writes nothing.
char* unsignedNumberToDigits(uint32_t v, char* buffer, size_t room, unsigned radix);
char* unsignedNumberToDigits(uint64_t v, char* buffer, size_t room, unsigned radix);
char* unsignedNumberToDigits(int64_t v, char* buffer, size_t room, unsigned radix); // v >= 0

// buffer holds 100 characters: 99 for digits, one for the terminator. Null view: did not fit.
ConstStringT<char> unsignedNumberToString(uint32_t v, char* buffer, unsigned radix);
ConstStringT<char> unsignedNumberToString(uint64_t v, char* buffer, unsigned radix);
ConstStringT<char> signedNumberToString(int32_t v, char* buffer, size_t size, unsigned radix);
ConstStringT<char> signedNumberToString(int64_t v, char* buffer, size_t size, unsigned radix);

// Fixed notation with `precision` digits after the point (-1: 20) when lower < e < upper for the
// decimal exponent e (and for 0 and values that are not finite), else mantissa, 'E', sign, exponent.
ConstStringT<char> floatToString(char* buffer, size_t size, int precision, int lowerBound, int upperBound,
                                 double value);

// Leading '+' signs are skipped; raises InvalidNumberFormatException for an empty text, a
// character that is no digit of the radix, and a value beyond 32 bits.
uint32_t stringToUnsignedNumber(unsigned radix, const char* text, size_t length);

// A text of decimal digits only (at least one, no sign, no blanks) whose value fits 64 bits: true with the
// value. Anything else is false and leaves value alone.
template <class T> [[nodiscard]] bool decimalToUnsigned64(ConstStringT<T> text, uint64_t& value) noexcept
{
    if (text.getLength() == 0)
        return false;
    uint64_t v = 0;
    for (size_t i = 0; i < text.getLength(); ++i)
    {
        const T c = text[i];
        if (c < T('0') || c > T('9'))
            return false;
        if (__builtin_mul_overflow(v, uint64_t(10), &v) ||
            __builtin_add_overflow(v, static_cast<uint64_t>(c - T('0')), &v))
            return false;
    }
    value = v;
    return true;
}

// Value of a digit character in radix 36 (0-9, A-Z, a-z), or -1.
inline int digitValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

} // namespace _intr

// Reads hexadecimal digits from a text iterator (hasItems/peek/getNext) while they last.
// True when at least one digit was read.
template <class Iterator> bool readHexNumber(Iterator& it, uint32_t& value)
{
    value = 0;
    bool any = false;
    while (it.hasItems())
    {
        int d = _intr::digitValue(static_cast<unsigned>(static_cast<uint16_t>(it.peek())));
        if (d < 0 || d > 15)
            break;
        value = value * 16 + static_cast<uint32_t>(d);
        it.getNext();
        any = true;
    }
    return any;
}

} // namespace Corvane
