/*
 * Checks the conversions between numbers and text in both directions: integers in radix 2 to 36,
 * floating point in fixed or exponent form, and parsing of decimal and hexadecimal input. The
 * writers fill a buffer of the caller and return a view into it, or a null view when the text does
 * not fit. The parsers differ in how they fail: one raises an exception, the others return false.
 * Most cases sit right at a limit, such as the last value that fits and the first that does not.
 */
#include "framework/core/NumberConversion.h"
#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

using namespace Corvane;
using namespace Corvane::_intr;

namespace
{
// Turns a null view into a visible word, so that a refused conversion cannot be mistaken for an
// empty text.
std::string text(ConstStringT<char> s)
{
    return s.getData() ? std::string(s.getData(), s.getLength()) : std::string("<null>");
}
} // namespace

TEST(NumberConversion, UnsignedInEveryRadixAndBack)
{
    // The longest text here is 32 binary digits plus the terminator, so room is never the reason
    // for a failure in this test.
    char buf[100];
    EXPECT_EQ(text(unsignedNumberToString(255u, buf, 16)), "FF");
    EXPECT_EQ(text(unsignedNumberToString(255u, buf, 2)), "11111111");
    EXPECT_EQ(text(unsignedNumberToString(35u, buf, 36)), "Z");
    EXPECT_EQ(text(unsignedNumberToString(uint64_t(0xFFFFFFFFFFFFFFFFull), buf, 16)), "FFFFFFFFFFFFFFFF");
    // The values surround the places where digits or bits change: 35 and 36 at the largest radix,
    // and both sides of the top bit of 32 bits.
    const uint32_t values[] = {0, 1, 2, 35, 36, 255, 1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (unsigned radix = 2; radix <= 36; ++radix)
    {
        for (uint32_t v : values)
        {
            ConstStringT<char> s = unsignedNumberToString(v, buf, radix);
            ASSERT_NE(s.getData(), nullptr);
            // The terminator lies just behind the counted characters and is not part of the
            // length.
            EXPECT_EQ(s.getData()[s.getLength()], 0);
            EXPECT_EQ(stringToUnsignedNumber(radix, s.getData(), s.getLength()), v)
                << radix << ' ' << text(s);
            std::string lower = text(s);
            for (char& c : lower)
                c = static_cast<char>(std::tolower(c));
            // The writer produces capital letters, but the parser must take small ones as the same
            // digits.
            EXPECT_EQ(stringToUnsignedNumber(radix, lower.data(), lower.size()), v);
        }
    }
}

TEST(NumberConversion, DigitsRoomAndZero)
{
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(unsignedNumberToDigits(0u, buf, 5, 10), buf); // 0 writes nothing
    // The result points behind the last digit, so its distance from buf is the digit count. The
    // size counts digits alone: 123 fits in 3 with no room for a terminator.
    EXPECT_EQ(unsignedNumberToDigits(123u, buf, 3, 10), buf + 3);
    EXPECT_EQ(unsignedNumberToDigits(1234u, buf, 3, 10), nullptr);
    EXPECT_EQ(unsignedNumberToDigits(1u, buf, 0, 10), nullptr);
    EXPECT_EQ(unsignedNumberToDigits(int64_t(42), buf, 2, 10), buf + 2);
    EXPECT_EQ(unsignedNumberToDigits(5u, buf, 5, 1), nullptr); // no radix below 2 or above 36
    EXPECT_EQ(unsignedNumberToDigits(5u, buf, 5, 37), nullptr);
}

TEST(NumberConversion, Signed)
{
    char buf[100];
    EXPECT_EQ(text(signedNumberToString(-5, buf, 100, 10)), "-5");
    EXPECT_EQ(text(signedNumberToString(0, buf, 100, 10)), "0");
    // The magnitude 2147483648 has no positive counterpart in 32 signed bits, so plain negation
    // within the type would overflow.
    EXPECT_EQ(text(signedNumberToString(INT32_MIN, buf, 100, 10)), "-2147483648");
    EXPECT_EQ(text(signedNumberToString(INT64_MIN, buf, 100, 10)), "-9223372036854775808");
    EXPECT_EQ(text(signedNumberToString(-255, buf, 100, 16)), "-FF");
    EXPECT_EQ(text(signedNumberToString(7, buf, 2, 10)), "<null>");
    // Sign and terminator both count towards the size: -12 needs 4 characters and fits, -123 needs
    // 5 and is refused.
    EXPECT_EQ(text(signedNumberToString(-12, buf, 4, 10)), "-12");
    EXPECT_EQ(text(signedNumberToString(-123, buf, 4, 10)), "<null>");
    EXPECT_EQ(text(signedNumberToString(123, buf, 4, 10)), "123");
}

// The arguments -3 and 10 are the exponent limits, and both lie outside the fixed range: exponents
// -2 to 9 print as plain decimals, while -3 and 10 switch to mantissa and exponent. A precision of
// -1 gives 20 decimals.
TEST(NumberConversion, FloatTable)
{
    struct Case
    {
        double value;
        int precision;
        const char* want;
    } cases[] = {
        {1.5, 6, "1.500000"},          {0, 6, "0.000000"},
        {0.01, 6, "0.010000"},     // exponent -2: fixed
        {0.001, 6, "1.000000E-3"}, // exponent -3: mantissa and exponent
        {1e10, 6, "1.000000E+10"},     {9999999999.0, 6, "9999999999.000000"}, // exponent 9: fixed
        {-2.5, 6, "-2.500000"},        {9.9999999e12, 6, "10.000000E+12"}, // the mantissa is not renormalised
        {123.456, 2, "123.46"},        {2.0, -1, "2.00000000000000000000"},
        {-0.00012345, 3, "-1.234E-4"}, {6.02e23, 6, "6.020000E+23"},
    };
    for (const Case& c : cases)
    {
        char buf[100];
        EXPECT_EQ(text(floatToString(buf, sizeof buf, c.precision, -3, 10, c.value)), c.want) << c.value;
    }
}

TEST(NumberConversion, FloatThatDoesNotFitIsTheNullView)
{
    char buf[100];
    EXPECT_EQ(text(floatToString(buf, 9, 6, -3, 10, 1.5)), "1.500000"); // 8 characters and the terminator
    EXPECT_EQ(text(floatToString(buf, 8, 6, -3, 10, 1.5)), "<null>");
    EXPECT_EQ(text(floatToString(buf, 2, 6, -3, 10, 1.5)), "<null>");
    // "1.000000E+10" has 12 characters, so with the terminator it needs 13. A partly written
    // number must not be returned when just the exponent lacks room.
    EXPECT_EQ(text(floatToString(buf, 12, 6, -3, 10, 1e10)), "<null>"); // exponent does not fit
    EXPECT_EQ(text(floatToString(buf, 13, 6, -3, 10, 1e10)), "1.000000E+10");
    // The minus sign makes this text 9 characters long, one more than fits beside the terminator.
    EXPECT_EQ(text(floatToString(buf, 9, 6, -3, 10, -1.5)), "<null>");
}

TEST(NumberConversion, TextToNumberErrorsAndOverflow)
{
    EXPECT_EQ(stringToUnsignedNumber(10, "123", 3), 123u);
    EXPECT_EQ(stringToUnsignedNumber(10, "+7", 2), 7u);
    // Leading plus signs are skipped, however many of the two shown here come first; a minus sign
    // is an error, as the table below shows.
    EXPECT_EQ(stringToUnsignedNumber(10, "++7", 3), 7u);
    EXPECT_EQ(stringToUnsignedNumber(10, "4294967295", 10), 4294967295u);
    EXPECT_EQ(stringToUnsignedNumber(16, "ff", 2), 255u);
    EXPECT_EQ(stringToUnsignedNumber(16, "FFFFFFFF", 8), 0xFFFFFFFFu);
    EXPECT_EQ(stringToUnsignedNumber(36, "z", 1), 35u);
    // The message is expected to quote the refused text. Input that is empty or holds nothing but
    // plus signs gives an empty message.
    struct Bad
    {
        unsigned radix;
        const char* text;
        const wchar_t* message;
    } bad[] = {
        {10, "", L""},
        {10, "+", L""},
        {10, "++", L""},
        {10, "12a", L"12a"},
        {10, "1 2", L"1 2"},
        {10, "4294967296", L"4294967296"}, // beyond 32 bits: no wrapping
        {10, "99999999999999999999", L"99999999999999999999"},
        {16, "100000000", L"100000000"},
        {2, "102", L"102"},
        {10, "-1", L"-1"},
    };
    for (const Bad& b : bad)
    {
        try
        {
            stringToUnsignedNumber(b.radix, b.text, ConstStringT<char>(b.text).getLength());
            // Reached only when nothing was raised. ADD_FAILURE does not leave the test, so the
            // remaining entries still run.
            ADD_FAILURE() << "no error for " << b.text;
        }
        catch (const InvalidNumberFormatException& e)
        {
            EXPECT_TRUE(e.getOwnMessage() == b.message) << b.text;
            EXPECT_STREQ(e.getLocation().function, "Corvane::_intr::stringToUnsignedNumber");
        }
    }
}

// This parser is stricter than the one above: even a leading plus is refused, and failure is a
// return value, not an exception. Leading zeros are allowed.
TEST(NumberConversion, DecimalTextTo64BitsIsRefusedWhenNotAByteCount)
{
    struct Case
    {
        const wchar_t* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {L"0", true, 0},
        {L"007", true, 7},
        {L"18446744073709551615", true, UINT64_MAX},
        {L"18446744073709551616", false, 0}, // one beyond 64 bits: no wrapping
        {L"99999999999999999999999999999999999999", false, 0},
        {L"", false, 0},
        {L"-5", false, 0},
        {L"+5", false, 0},
        {L" 5", false, 0},
        {L"5 ", false, 0},
        {L"1e3", false, 0},
        {L"0x10", false, 0},
        {L"\xFF15", false, 0}, // a fullwidth digit is no decimal digit here
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // A value that no successful case produces; finding it again after a failure proves that
        // the output was left untouched.
        uint64_t value = 42;
        EXPECT_EQ(decimalToUnsigned64(ConstStringT<wchar_t>(c.text), value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 42u);
    }
    uint64_t narrow = 0;
    EXPECT_TRUE(decimalToUnsigned64(ConstStringT<char>("123"), narrow));
    EXPECT_EQ(narrow, 123u);
}

namespace
{
// The smallest iterator that readHexNumber can work with. Neither peek() nor getNext() checks the
// end, so hasItems() must be asked first. pos is open to the test to show how much was consumed.
struct WideIter
{
    const wchar_t* p;
    size_t n;
    size_t pos = 0;
    bool hasItems() const { return pos < n; }
    wchar_t peek() const { return p[pos]; }
    wchar_t getNext() { return p[pos++]; }
};
} // namespace

TEST(NumberConversion, ReadHexNumber)
{
    // Starts away from 0, so that the 0 expected after a failed read must have been written by the
    // call.
    uint32_t v = 99;
    WideIter a{L"1aZ", 3};
    EXPECT_TRUE(readHexNumber(a, v));
    EXPECT_EQ(v, 26u);
    // Reading stops in front of the Z without consuming it, after 1 * 16 + 10 = 26.
    EXPECT_EQ(a.pos, 2u);
    WideIter b{L"xyz", 3};
    EXPECT_FALSE(readHexNumber(b, v));
    EXPECT_EQ(v, 0u);
    WideIter c{L"", 0};
    EXPECT_FALSE(readHexNumber(c, v));
    // The literal is split because a hexadecimal escape takes as many hex digits as follow;
    // joined, the 1 would become part of the character.
    WideIter d{L"\xFF10"
               L"1",
               2}; // a full-width digit is no digit
    EXPECT_FALSE(readHexNumber(d, v));
}
