// ASCII case: the units next to A-Z and a-z and non-ASCII letters stay, orders fold onto lower case and
// compare unsigned units, and the three meanings of a zero unit.
#include "framework/core/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvane;

namespace
{

// Covers the units on both sides of each letter range, where an off-by-one limit would show, and
// wide units that a cut to the low byte would turn into letters.
TEST(AsciiCaseTest, OnlyAsciiLettersChangeCase)
{
    struct Case
    {
        unsigned unit;
        unsigned lower;
        unsigned upper;
    } cases[] = {
        {'@', '@', '@'},          {'A', 'a', 'A'},    {'Z', 'z', 'Z'},    {'[', '[', '['},
        {'`', '`', '`'},          {'a', 'a', 'A'},    {'z', 'z', 'Z'},    {'{', '{', '{'},
        {'0', '0', '0'},          {0x00, 0x00, 0x00}, {0xC4, 0xC4, 0xC4}, {0xE4, 0xE4, 0xE4},
        {0x130, 0x130, 0x130},    // capital I with dot: no locale's rules
        {0x141, 0x141, 0x141},    // a unit whose low byte is 'A'
        {0x161, 0x161, 0x161},    // a unit whose low byte is 'a'
        {0xFF41, 0xFF41, 0xFF41}, // full-width a
    };
    for (const Case& c : cases)
    {
        const auto w = static_cast<wchar_t>(c.unit);
        EXPECT_EQ(static_cast<unsigned>(asciiLower(w)), c.lower) << std::hex << c.unit;
        EXPECT_EQ(static_cast<unsigned>(asciiUpper(w)), c.upper) << std::hex << c.unit;
        // The char form can only take units that fit in one byte.
        if (c.unit > 0xFF)
            continue;
        const auto n = static_cast<char>(c.unit); // bytes above 0x7F are negative chars
        // Going through unsigned char keeps a negative char such as E4 from widening to FFFFFFE4
        // and missing the expected value.
        EXPECT_EQ(static_cast<unsigned char>(asciiLower(n)), c.lower) << std::hex << c.unit;
        EXPECT_EQ(static_cast<unsigned char>(asciiUpper(n)), c.upper) << std::hex << c.unit;
    }
}

// Widens each byte without its sign, so C4 becomes 00C4 and the char and wide comparisons can
// share one expected result.
std::wstring widened(const char* text)
{
    std::wstring w;
    for (const char* p = text; *p; ++p)
        w += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return w;
}

// The folding direction shows in units between the two letter ranges: 'Z' against '_' is 7A
// against 5F in lower case and gives 1, while upper case would compare 5A and give -1.
TEST(AsciiCaseTest, OrderFoldsOntoLowerCaseAndComparesUnsignedUnits)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"EXE", "exe", 0},   {"abc", "ABD", -1},   {"abd", "ABC", 1}, {"ab", "abc", -1},
        {"abc", "AB", 1},    {"", "", 0},          {"", "a", -1},     {"[", "{", -1},
        {"@", "`", -1},      {"Z", "z", 0},        {"Z", "_", 1},    // 'z' (7A) after '_' (5F)
        {"A_", "a^", 1},     {"\xC4", "\xE4", -1}, {"\xC4", "a", 1}, // bytes above 7F after ASCII
        {"\xC4", "\xC4", 0}, {"Path", "PATH", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(compareAsciiNoCase(ConstStringT<char>(c.a), c.b), c.expected);
        // Swapping the sides must exactly negate the result, so the values are -1, 0 and 1 and not
        // just a sign.
        EXPECT_EQ(compareAsciiNoCase(ConstStringT<char>(c.b), c.a), -c.expected);
        EXPECT_EQ(equalsAsciiNoCase(ConstStringT<char>(c.a), c.b), c.expected == 0);
        const std::wstring a = widened(c.a), b = widened(c.b);
        EXPECT_EQ(compareAsciiNoCase(ConstStringT<wchar_t>(a.c_str()), b.c_str()), c.expected);
        EXPECT_EQ(equalsAsciiNoCase(ConstStringT<wchar_t>(a.c_str()), b.c_str()), c.expected == 0);
    }
    // Wide units above FF: never folded through their low byte.
    EXPECT_EQ(compareAsciiNoCase(ConstStringT<wchar_t>(L"\x0141"), L"a"), 1);
    // 0161 has the low byte 61, 'a', and would match if only that byte were compared.
    EXPECT_FALSE(equalsAsciiNoCase(ConstStringT<wchar_t>(L"\x0161"), L"a"));
}

// By default a zero is a unit like others. With endsUnits the units stop counting at a zero common
// to both, but the length still decides: "a\0x" comes after "a\0", 3 against 2. With endsText a
// zero equals the end of the text, so those two are equal.
TEST(AsciiCaseTest, ZeroUnitAsAUnitAsTheEndOfTheUnitsOrOfTheText)
{
    struct Case
    {
        // Built with explicit lengths, since a wstring made from the literal alone would stop at
        // the first zero.
        std::wstring a;
        std::wstring b;
        int plain;
        int endsUnits;
        int endsText;
    } cases[] = {
        {std::wstring(L"A\0x", 3), std::wstring(L"a\0y", 3), -1, 0, 0},
        {std::wstring(L"a\0x", 3), std::wstring(L"a\0", 2), 1, 1, 0},
        {std::wstring(L"a\0", 2), std::wstring(L"a", 1), 1, 1, 0},
        {std::wstring(L"a\0", 2), std::wstring(L"ab", 2), -1, -1, -1},
        {std::wstring(L"ab\0", 3), std::wstring(L"AB", 2), 1, 1, 0},
        {std::wstring(), std::wstring(L"\0", 1), -1, -1, 0},
    };
    for (const Case& c : cases)
    {
        // Passes the lengths along, so the units behind an embedded zero still take part.
        const ConstStringT<wchar_t> a(c.a.data(), c.a.size()), b(c.b.data(), c.b.size());
        EXPECT_EQ(compareAsciiNoCase(a, b), c.plain);
        EXPECT_EQ(compareAsciiNoCase(a, b, ZeroUnit::endsUnits), c.endsUnits);
        EXPECT_EQ(compareAsciiNoCase(a, b, ZeroUnit::endsText), c.endsText);
        EXPECT_EQ(compareAsciiNoCase(b, a, ZeroUnit::endsText), -c.endsText);
    }
}

// A text shorter than the prefix does not match, and an empty prefix matches even an empty text.
// The unit 0168 has the low byte of 'h' and must not pass for it.
TEST(AsciiCaseTest, PrefixButForCase)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* prefix;
        bool expected;
    } cases[] = {
        {L"HTTPS://host/", L"https:", true},
        {L"https:", L"https:", true},
        {L"http://host/", L"https:", false},
        {L"https", L"https:", false},
        {L"\x0168ttps:", L"https:", false},
        {L"", L"", true},
        {L"x", L"", true},
    };
    // A failure shows the text's address, because a narrow stream does not print wide text as
    // characters.
    for (const Case& c : cases)
        EXPECT_EQ(startsWithAsciiNoCase(ConstStringT<wchar_t>(c.text), c.prefix), c.expected)
            << static_cast<const void*>(c.text);
}

} // namespace
