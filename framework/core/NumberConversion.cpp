/*
 * Converts integers and doubles to text in buffers the caller owns, and digit text back to a
 * 32-bit number. The integer paths all end in writeDigits, which neither terminates the text nor
 * prints zero, so the string wrappers handle both. Floating-point output combines a printed
 * mantissa with an exponent from the signed integer path. Formatting reports failure by a null
 * result, while parsing throws.
 */
#include "framework/core/NumberConversion.h"

#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/String.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace Corvane
{
namespace _intr
{

namespace
{

const char digitAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Two characters for each value from 0 to 99, so the pair for n starts at index 2n.
const char decimalPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                            "8081828384858687888990919293949596979899";

// Digits go into a scratch area from its end, then to the buffer: one division per digit.
template <class U> char* writeDigits(U v, char* buffer, size_t room, unsigned radix)
{
    // Tested before room and radix, so zero succeeds even with no room; callers that want a
    // visible "0" must write it themselves.
    if (v == 0)
        return buffer;
    if (room == 0 || radix < 2 || radix > 36)
        return nullptr;
    // The longest case is a 64-bit value in radix 2, which needs exactly 64 digits.
    char scratch[64];
    char* p = scratch + sizeof scratch;
    if (radix == 10)
    {
        // Takes two digits per division. For 1234 the remainder 34 reads the table at 68, then the
        // remaining 12 is finished below.
        while (v >= 100)
        {
            unsigned pair = static_cast<unsigned>(v % 100) * 2;
            v /= 100;
            p -= 2;
            p[0] = decimalPairs[pair];
            p[1] = decimalPairs[pair + 1];
        }
        // One or two digits are left; a single digit is written alone because its table pair would
        // add a leading zero.
        if (v >= 10)
        {
            p -= 2;
            p[0] = decimalPairs[v * 2];
            p[1] = decimalPairs[v * 2 + 1];
        }
        else
        {
            *--p = static_cast<char>('0' + v);
        }
    }
    else if (radix == 16)
    {
        while (v != 0)
        {
            *--p = digitAlphabet[v & 15];
            v >>= 4;
        }
    }
    else
    {
        while (v != 0)
        {
            *--p = digitAlphabet[v % radix];
            v /= radix;
        }
    }
    size_t count = static_cast<size_t>(scratch + sizeof scratch - p);
    // Checked before copying, so the caller's buffer is untouched when the digits do not fit.
    if (count > room)
        return nullptr;
    for (size_t k = 0; k < count; ++k)
        buffer[k] = p[k];
    return buffer + count;
}

template <class U> ConstStringT<char> unsignedToString(U v, char* buffer, unsigned radix)
{
    if (v == 0)
    {
        buffer[0] = '0';
        buffer[1] = 0;
        return {buffer, 1};
    }
    char* end = writeDigits(v, buffer, 99, radix);
    if (!end)
        return {};
    *end = 0;
    return {buffer, static_cast<size_t>(end - buffer)};
}

template <class S, class U> ConstStringT<char> signedToString(S v, char* buffer, size_t size, unsigned radix)
{
    // The smallest useful buffer holds a sign, one digit and the terminator.
    if (size < 3)
        return {};
    if (v == 0)
    {
        buffer[0] = '0';
        buffer[1] = 0;
        return {buffer, 1};
    }
    char* start = buffer;
    U magnitude = static_cast<U>(v);
    if (v < 0)
    {
        *start++ = '-';
        --size;
        // Done in unsigned arithmetic because negating the minimum would overflow the signed type:
        // for int32_t, -2147483648 gives 2147483648.
        magnitude = U(0) - magnitude; // full magnitude of the most negative value too
    }
    // The size was already reduced for a minus sign; one more character is held back for the
    // terminator.
    char* end = writeDigits(magnitude, start, size - 1, radix);
    if (!end)
        return {};
    *end = 0;
    return {buffer, static_cast<size_t>(end - buffer)};
}

// Bounded formatted print of x with `precision` digits after the point; null view when it
// does not fit (decided from snprintf's result, which counts the text it wanted to write).
ConstStringT<char> fixedNotation(char* buffer, size_t size, int precision, double x)
{
    if (size < 3)
        return {};
    char format[50];
    // Builds the format for the second print: precision 2 gives "%0.2f".
    std::snprintf(format, sizeof format, "%%0.%uf", static_cast<unsigned>(precision == -1 ? 20 : precision));
    int n = std::snprintf(buffer, size, format, x);
    // A length equal to size also fails, since the terminator needs a place: "12.34" does not fit
    // in 5 characters.
    if (n < 0 || static_cast<size_t>(n) >= size)
        return {};
    return {buffer, static_cast<size_t>(n)};
}

long double powerOfTen(int e)
{
    // Negated as unsigned so that even INT_MIN has a defined magnitude.
    unsigned n = e < 0 ? 0u - static_cast<unsigned>(e) : static_cast<unsigned>(e);
    long double result = 1, base = 10;
    // Squares the base once per bit of n. For 5, binary 101, the result takes 10 and then 10000,
    // giving 100000.
    for (; n != 0; n >>= 1)
    {
        if (n & 1)
            result *= base;
        base *= base;
    }
    return e < 0 ? 1 / result : result;
}

[[noreturn]] void raiseInvalid(int line, const char* text, size_t length)
{
    static const char fn[] = "Corvane::_intr::stringToUnsignedNumber";
    throw InvalidNumberFormatException(CodeLocation{fn, line, fn}, String(text, length));
}

} // namespace

char* unsignedNumberToDigits(uint32_t v, char* buffer, size_t room, unsigned radix)
{
    return writeDigits(v, buffer, room, radix);
}
char* unsignedNumberToDigits(uint64_t v, char* buffer, size_t room, unsigned radix)
{
    return writeDigits(v, buffer, room, radix);
}
char* unsignedNumberToDigits(int64_t v, char* buffer, size_t room, unsigned radix)
{
    return writeDigits(static_cast<uint64_t>(v), buffer, room, radix);
}

ConstStringT<char> unsignedNumberToString(uint32_t v, char* buffer, unsigned radix)
{
    return unsignedToString(v, buffer, radix);
}
ConstStringT<char> unsignedNumberToString(uint64_t v, char* buffer, unsigned radix)
{
    return unsignedToString(v, buffer, radix);
}
ConstStringT<char> signedNumberToString(int32_t v, char* buffer, size_t size, unsigned radix)
{
    return signedToString<int32_t, uint32_t>(v, buffer, size, radix);
}
ConstStringT<char> signedNumberToString(int64_t v, char* buffer, size_t size, unsigned radix)
{
    return signedToString<int64_t, uint64_t>(v, buffer, size, radix);
}

ConstStringT<char> floatToString(char* buffer, size_t size, int precision, int lowerBound, int upperBound,
                                 double x)
{
    // The sign is written here and the magnitude formatted behind it, so the code below sees no
    // negative number.
    if (x < 0)
    {
        if (size < 1)
            return {};
        buffer[0] = '-';
        ConstStringT<char> rest = floatToString(buffer + 1, size - 1, precision, lowerBound, upperBound, -x);
        if (!rest.getData())
            return {};
        return {buffer, rest.getLength() + 1};
    }
    // INT_MIN marks values without a usable decimal exponent: zero, infinities and NaN, which go
    // to fixed notation.
    int e = INT_MIN;
    if (x != 0 && std::isfinite(x))
        e = static_cast<int>(std::floor(std::log10(x)));
    // Both bounds are exclusive: with an upper bound of 3, 1234.5 has exponent 3 and takes the
    // exponent form.
    if (e == INT_MIN || (lowerBound < e && e < upperBound))
        return fixedNotation(buffer, size, precision, x);

    long double scale = powerOfTen(e);
    // Scales to one digit before the point: 1234.5 with exponent 3 becomes 1.2345.
    double mantissa = static_cast<double>(static_cast<long double>(x) / scale);
    ConstStringT<char> m = fixedNotation(buffer, size, precision, mantissa);
    if (!m.getData() || m.getLength() + 2 >= size)
        return {};
    size_t pos = m.getLength();
    buffer[pos++] = 'E';
    // Only the plus is added here, as the signed conversion writes its own minus: 0.00012 at
    // precision 2 gives "1.20E-4".
    if (e >= 0)
        buffer[pos++] = '+';
    ConstStringT<char> exp = signedNumberToString(static_cast<int32_t>(e), buffer + pos, size - pos, 10);
    if (!exp.getData())
        return {};
    return {buffer, pos + exp.getLength()};
}

uint32_t stringToUnsignedNumber(unsigned radix, const char* text, size_t length)
{
    // Any number of plus signs is dropped, so "++7" is 7, while "+" alone ends up empty and
    // raises.
    while (length != 0 && *text == '+')
    {
        ++text;
        --length;
    }
    if (length == 0)
        raiseInvalid(__LINE__, text, 0);
    uint64_t result = 0;
    for (size_t i = 0; i < length; ++i)
    {
        int d = digitValue(static_cast<unsigned char>(text[i]));
        if (d < 0)
            raiseInvalid(__LINE__, text, length);
        // digitValue accepts all 36 digits, so those too large for this radix, such as 9 in octal,
        // are refused here.
        if (static_cast<unsigned>(d) >= radix)
            raiseInvalid(__LINE__, text, length);
        result = result * radix + static_cast<unsigned>(d);
        // Checking after every digit keeps the 64-bit sum from wrapping: "4294967296" is refused
        // at its last digit.
        if (result > UINT32_MAX)
            raiseInvalid(__LINE__, text, length);
    }
    return static_cast<uint32_t>(result);
}

} // namespace _intr
} // namespace Corvane
