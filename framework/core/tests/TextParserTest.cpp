// The pattern language over every construct, the system's own patterns, captures and their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/AllocatorLimitException.h"
#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/RangeException.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/StaticAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/String.h"
#include "framework/core/TextParser.h"

using namespace Corvane;

namespace
{

using NarrowParser = TextParser<char, StdAlloc>;
using WideParser = TextParser<wchar_t, StdAlloc>;

// Each byte becomes one wide unit; nothing is decoded, so a two-byte UTF-8 character would turn
// into two units.
std::wstring widen(const std::string& s)
{
    std::wstring w;
    for (char c : s)
        w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return w;
}

// Copies the capture out, so the string stays valid when the parser is used again. The number n
// starts at 1, and one outside the captures raises RangeException.
template <class T> std::basic_string<T> captureText(const TextParser<T, StdAlloc>& p, uint32_t n)
{
    ConstStringT<T> t = p[n].text();
    return std::basic_string<T>(t.getData(), t.getLength());
}

// One row of the table. Each row runs through the narrow and the wide parser, so its texts are
// given as bytes and widened one by one.
struct Case
{
    // A pattern has to cover the whole input unless it ends in a lone '%': "abc" fails on "abcd"
    // and "abc%" matches it. A '%' straight after a capture number closes that directive, so a
    // following construct needs its own '%', as in "%[*0-9]1%%[0-9]2".
    const char* pattern;
    std::string input;
    // A false result also stands for some cut-off patterns: "%[a", "%[" and "%(" simply fail,
    // while those listed in PatternErrorsRaiseFromThePatternPosition raise.
    bool result;
    // The list runs up to the highest number the match set, with empty texts for numbers skipped.
    // "%*3" on "abc" gives "", "" and "abc". "%<%u1%%|%i2%%>;" gives one entry for "42;" but two
    // for "abc;", where the first is empty. A number used twice keeps the later text: "%1,%1" on
    // "a,b" leaves "b".
    std::vector<std::string> captures; // checked on a match: count and every text
};

// \b stands for the backspace directive (8), \n for the line end CR LF.
const Case cases[] = {
    // literals and the end of the pattern
    {"abc", "abc", true, {}},
    {"abc", "abcd", false, {}},
    {"abc", "ab", false, {}},
    {"abc%", "abcd", true, {}},
    {"%", "anything at all", true, {}},
    {"%", "", true, {}},
    {"", "", true, {}},
    {"", "x", false, {}},
    {"%%", "%", true, {}},
    {"%%", "x", false, {}},
    {"%%", "%%", false, {}},
    {"a%%b", "a%b", true, {}},
    // blank, TAB, backspace and line feed
    {"a b", "ab", true, {}},
    {"a b", "a \t  b", true, {}},
    {"a\tb", "ab", false, {}},
    {"a\tb", "a \tb", true, {}},
    {"a\bb", "a\r\n \a\bb", true, {}},
    {"a\bb", "ab", false, {}},
    {"a\bb", "a\vb", false, {}},
    {"a\bb", "a\fb", false, {}},
    {"a\nb", "a\r\nb", true, {}},
    {"a\nb", "a\nb", false, {}},
    {"a\nb", "a\rb", false, {}},
    {"a\n", "a\r", false, {}},
    // lazy any text and captures
    {"%1", "", true, {""}},
    {"%1", "abc", true, {"abc"}},
    {"%1 %", "hello world", true, {"h"}},
    {"%1:%2", "a:b:c", true, {"a", "b:c"}},
    {"%*%x", "abx", true, {}},
    {"%*3", "abc", true, {"", "", "abc"}},
    {"%2", "x", true, {"", "x"}},
    {"%0:%1", "a:b", true, {"b"}},
    {"%1,%1", "a,b", true, {"b"}},
    {"%1:%<%1x%|%>%", "a:b", true, {"a"}}, // a failed later closing of 1 does not erase the living one
    {"%1:%<%1x%|%>%", "a:bx", true, {"b"}},
    {"%1%", "abc", true, {"abc"}},
    {"%1%%", "abc", true, {"a"}},
    {"[%1]:%2", "[::1]:80", true, {"::1", "80"}},
    // counts
    {"%(2,3)1x", "abcx", true, {"abc"}},
    {"%(2,3)1x", "abcdx", false, {}},
    {"%(2,3)1x", "ax", false, {}},
    {"%(3)1x", "abcx", true, {"abc"}},
    {"%(3)1x", "abx", false, {}},
    {"%(0)1x", "x", true, {""}},
    {"%(0)1x", "abx", true, {"ab"}},
    {"%(12)1", "abcdefghijkl", true, {"abcdefghijkl"}},
    {"%(?)1b", "ab", true, {"a"}},
    {"%(?)1b", "b", true, {""}},
    {"%(?)1b", "aab", false, {}},
    {"%(.)1", "a", true, {"a"}},
    {"%(.)1", "ab", false, {}},
    {"%(+)1", "abc", true, {"abc"}},
    {"%(*)1x", "x", true, {""}},
    {"%(x)1", "", true, {""}},
    {"%(x)1", "a", false, {}},
    {"%(,2)1", "abc", false, {}},
    {"%(,2)1", "ab", true, {"ab"}},
    {"%(2,*)1", "a", true, {"a"}},
    {"%(1,3)[a-z]1", "abcd", false, {}},
    {"%(1,3)[a-z]1%", "abcd", false, {}},
    {"%(1,3)[a-z]1%%", "abcd", true, {"abc"}},
    {"%(2)[a-z]1", "a", false, {}},
    // sets
    {"%[0-9]1%[0-9]2", "123", false, {}},
    {"%[*0-9]1%%[0-9]2", "123", true, {"1", "23"}},
    {"%[*0-9]1%[0-9]2", "123", false, {}}, // the '%' after the digits closes the directive
    {"%[^a-z]1", "ABC", true, {"ABC"}},
    {"%[^a-z]1", "abc", false, {}},
    {"%[a-]1", "a-a", true, {"a-a"}},
    {"%[]]1", "]]", true, {"]]"}},
    {"%[\\^]1", "^^", true, {"^^"}},
    {"%[^]]1]", "ab]", true, {"ab"}},
    {"%[a-cx]1", "cabx", true, {"cabx"}},
    {"%[a-c]1", "abcd", false, {}},
    {"%[a-c]1%", "abcd", false, {}},
    {"%[a-c]1%%", "abcd", true, {"abc"}},
    {"%[a-c]1d", "d", false, {}},
    {"%(0,9)[a-c]1d", "d", true, {""}},
    {"%[*a]1b", "aaab", true, {"aaa"}},
    {"%[*^:]1:%2", "ab:cd:e", true, {"ab", "cd:e"}},
    {"%(0,2)[!<=>]1x", "x", true, {""}},
    {"%(0,2)[!<=>]1x", "<=>x", false, {}},
    {"%[a", "aaa", false, {}},
    {"%[", "x", false, {}},
    {"%(", "x", false, {}},
    // quoted texts
    {"%'\"\"1", "\"say \"\"hi\"\"\"", true, {"say \"hi\""}},
    {"%q\"\"1", "\"say \"\"hi\"\"\"", true, {"say \"hi\""}},
    {"%'\"\\1", "\"a\\\"b\\\\c\"", true, {"a\"b\\c"}},
    {"%'\"\\1 %2", "\"a b\" rest", true, {"a b", "rest"}},
    {"%'\"\"1", "\"abc", true, {"abc"}},
    {"%'\"\\1", "\"ab\\", false, {}},
    {"%'\"\\1", "\"ab\\\"", true, {"ab\""}},
    {"%'\"\"1", "abc", false, {}},
    {"%'\"\"1", "", false, {}},
    {"%'<>1", "<a>>b<", true, {"a>b"}},
    {"%'<>1", "<a><b<", true, {"a<b"}},
    {"%'<>1", "<a>>b>", false, {}},
    // number and identifier letters
    {"%d1", "-12", true, {"-12"}},
    {"%d1", "+7", true, {"+7"}},
    {"%d1", "-", false, {}},
    {"%u1", "-12", false, {}},
    {"%u1", "4294967296", true, {"4294967296"}},
    {"%x1", "0x1f", false, {}},
    {"%x1", "-1fA", true, {"-1fA"}},
    {"%o1", "17", true, {"17"}},
    {"%o1", "8", false, {}},
    {"%(,2)u1", "123", false, {}},
    {"%(,2)u1%%", "123", true, {"12"}},
    {"%(3)u1", "12", false, {}},
    {"%f1", "1.5e3", true, {"1.5e3"}},
    {"%f1", "-2", true, {"-2"}},
    {"%f1", "2.5E-3", true, {"2.5E-3"}},
    {"%f1", "1.", false, {}},
    {"%f1", ".5", false, {}},
    {"%f1", "1e", false, {}},
    {"%i1", "_a1b", true, {"_a1b"}},
    {"%i1", "1ab", false, {}},
    {"%i1.%i2", "a.b", true, {"a", "b"}},
    {"%z1", "z", false, {}},
    {"%u1%u2", "12", false, {}},
    // groups
    {"%<ab%|ac%>d", "acd", true, {}},
    {"%<ab%|ac%>d", "abd", true, {}},
    {"%<ab%|ac%>d", "d", true, {}},
    {"%<ab%|ac%>d", "xd", false, {}},
    {"%<a%<b%|c%>%|d%>e", "ace", true, {}},
    {"%<a%<b%|c%>%|d%>e", "de", true, {}},
    {"%<a%<b%|c%>%|d%>e", "ae", true, {}},
    {"%<%u1%%|%i2%%>;", "abc;", true, {"", "abc"}},
    {"%<%u1%%|%i2%%>;", "42;", true, {"42"}},
    {"%<%u1%|%i2%>;", "42|;", false, {}}, // "1%" closes: the '|' after it is a literal
    {"%<a%12%%|b%>c", "bc", true, {}},
    {"%<a%12%%|b%>c", "axyc", true, {"", "", "", "", "", "", "", "", "", "", "", "xy"}},
    {"%<[%|(%>%1%%<]%|)%>", "(x)", true, {"x"}},
    {"%<a%[|]1%%|b%>", "a||", true, {"||"}},
    {"%<a%[|]1%%|b%>", "b", true, {}},
    {"%<a%|b", "b", true, {}},
    {"x%|y", "x", true, {}},
    // the system's own patterns
    {" %1 ( %(0,2)[!<=>]2 %3)", "foo (>= 1.2)", true, {"foo", ">=", "1.2"}},
    {" %1 ( %(0,2)[!<=>]2 %3)", "foo (1.2)", true, {"foo", "", "1.2"}},
    {" %1 ( %(0,2)[!<=>]2 %3)", "  foo\t( = 2 ) ", false, {}},
    {" %1 ( %(0,2)[!<=>]2 %3)", "  foo\t( = 2 )", true, {"foo", "=", "2 "}},
    {" %1 ( %(0,2)[!<=>]2 %3)", "foo", false, {}},
    {" %1 ( %(0,2)[!<=>]2 %3)", "foo (<<= 1)", true, {"foo", "<<", "= 1"}},
    {" %[^ ]1 ", "  foo  ", true, {"foo"}},
    {" %[^ ]1 ", "foo bar", false, {}},
    {" %1\b%2\b(%u3 , %[0-9a-fA-F]4) ",
     "http://h/a.zip a.zip (1234 , 0a1b) ",
     true,
     {"http://h/a.zip", "a.zip", "1234", "0a1b"}},
    {" %1\b%2\b(%u3 , %[0-9a-fA-F]4) ", "http://h/a.zip a.zip (12x4 , 0a1b)", false, {}},
    {"%1://%[*-_.a-zA-Z0-9:@]2%%[/]*3",
     "http://user:pw@host.example:8080/a/b",
     true,
     {"http", "user:pw@host.example:8080", "/a/b"}},
    {"%1://%[*-_.a-zA-Z0-9:@]2%%[/]*3", "http://host/", true, {"http", "host", "/"}},
    {"%1://%[*-_.a-zA-Z0-9:@]2%%[/]*3", "http://host//x", true, {"http", "host", "//x"}},
    {"%1://%[*-_.a-zA-Z0-9:@]2%%[/]*3", "http://host", false, {}},
    {"%1://%[*-_.a-zA-Z0-9:@]2%%[/]*3", "http://ho st/", false, {}},
    {"%1:%u2", "host:8080", true, {"host", "8080"}},
    {"%1:%u2", "host:", false, {}},
    {"%1:%u2", "host:80x", false, {}},
    {"%1:%2@", "user:secret@", true, {"user", "secret"}},
    {" %u1 ", " 42 ", true, {"42"}},
    {"%1 : %2", "Content-Length: 42", true, {"Content-Length", "42"}},
    {"%1 : %2", "HTTP/1.1 200 OK", false, {}},
    {"%[0-9.a-zA-Z]1:%[0-9]2", "10.0.0.1:80", true, {"10.0.0.1", "80"}},
    {"true%", "true,", true, {}},
    {"false%", "true,", false, {}},
    {"%1 %", "trux", true, {"t"}},
    {" %1\n%", "  abc\r\ndef\r\n", true, {"abc"}},
    {" %1\n%", "\r\nx\r\n", true, {"\r\nx"}},
    {" %1\n%", "abc", false, {}},
    {" %1\n%", "abc\ndef\n", false, {}},
};

// GoogleTest finds this through the namespace of Case and prints the row with it in failure
// messages; without it the output would be the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << "pattern '" << c.pattern << "' input '" << c.input << "'";
}

// Holds no state; it only ties the parameter type Case to the TEST_P below.
class PatternTable : public ::testing::TestWithParam<Case>
{
};

// T is named by the caller and P is deduced from the parser. A failing ASSERT leaves only this
// function, so the wide check still runs after a narrow one has failed.
template <class T, class P>
void checkCase(P& parser, const Case& c, const std::basic_string<T>& pattern,
               const std::basic_string<T>& input)
{
    bool r =
        parser(ConstStringT<T>(pattern.data(), pattern.size()), ConstStringT<T>(input.data(), input.size()));
    // Stops here on a wrong result, since the captures checked next mean nothing without the
    // expected outcome.
    ASSERT_EQ(r, c.result) << "pattern '" << c.pattern << "' input '" << c.input << "'";
    if (!r)
    {
        // A failed match leaves only empty captures behind.
        for (uint32_t i = 1; i <= parser.getCaptureCount(); ++i)
            EXPECT_EQ(parser[i].text().getLength(), 0u);
        return;
    }
    // The counts have to agree before the loop, because reading a capture beyond the count raises
    // RangeException instead of giving a plain mismatch.
    ASSERT_EQ(parser.getCaptureCount(), c.captures.size()) << "pattern '" << c.pattern << "'";
    for (uint32_t i = 0; i < c.captures.size(); ++i)
    {
        // Widened through unsigned char as in widen, so bytes above 0x7F compare equal in both
        // character types.
        std::basic_string<T> expected;
        for (char ch : c.captures[i])
            expected += static_cast<T>(static_cast<unsigned char>(ch));
        // The vector counts from 0 and the captures from 1.
        EXPECT_EQ(captureText<T>(parser, i + 1), expected)
            << "capture " << i + 1 << " of '" << c.pattern << "'";
    }
}

// Every row gets new parsers, so no row depends on what an earlier one left behind; reuse is
// tested by itself further down.
TEST_P(PatternTable, NarrowAndWideAgree)
{
    const Case& c = GetParam();
    NarrowParser narrow;
    checkCase<char>(narrow, c, std::string(c.pattern), c.input);
    WideParser wide;
    checkCase<wchar_t>(wide, c, widen(c.pattern), widen(c.input));
}

// Rows are named by their index in the table, so a row put in the middle renumbers the tests after
// it. A filter that picks a row by number then picks another one.
INSTANTIATE_TEST_SUITE_P(Constructs, PatternTable, ::testing::ValuesIn(cases));

TEST(TextParser, ParserIsReusedAcrossPatterns)
{
    // The package reference reader tries the relation form, then the single word.
    WideParser p;
    // "zlib" has no opening parenthesis, so the match fails after the lazy capture 1 was tried.
    EXPECT_FALSE(p(L" %1 ( %(0,2)[!<=>]2 %3)", ConstStringT<wchar_t>(L"zlib")));
    // The failed attempt still counts capture 1, with its text emptied. Capture 2 was never
    // reached, so asking for it is out of range.
    EXPECT_EQ(p.getCaptureCount(), 1u);
    EXPECT_EQ(p[1].text().getLength(), 0u);
    EXPECT_THROW(p[2], RangeException<unsigned int>);
    // The same parser starts afresh: the blanks in the pattern take the spaces on both sides, and
    // the capture holds the word alone.
    ASSERT_TRUE(p(L" %[^ ]1 ", ConstStringT<wchar_t>(L" zlib ")));
    EXPECT_EQ(captureText<wchar_t>(p, 1), L"zlib");
}

TEST(TextParser, WideInstancesMatchStrings)
{
    TextParser<wchar_t, SmallAlloc<256>> p;
    String reference(L"zlib (>= 1.2.11)");
    // Capture 1 grows until the blank and the parenthesis can follow, giving "zlib". The set then
    // takes ">=", at most two characters, and capture 3 runs on to the closing parenthesis at the
    // end of the text.
    ASSERT_TRUE(p(L" %1 ( %(0,2)[!<=>]2 %3)", reference));
    EXPECT_EQ(String(p[1].text()), String(L"zlib"));
    EXPECT_EQ(String(p[3].text()), String(L"1.2.11"));
    // On an empty String the lone '%' and the empty pattern match, while a literal still needs its
    // character.
    EXPECT_TRUE(p(L"%", String()));
    EXPECT_TRUE(p(L"", String()));
    EXPECT_FALSE(p(L"x", String()));
}

TEST(TextParser, CaptureNumberOutOfRange)
{
    WideParser p;
    // The text has no relation sign, yet capture 2 exists as an empty text, so the valid numbers
    // are 1 to 3.
    ASSERT_TRUE(p(L" %1 ( %(0,2)[!<=>]2 %3)", ConstStringT<wchar_t>(L"foo (1.2)")));
    // Takes 0 just below the range, 4 just above it and 100 well past it.
    for (unsigned bad : {0u, 4u, 100u})
    {
        try
        {
            // The subscript itself has to raise; the failure after it is reached only when it does
            // not.
            p[bad];
            ADD_FAILURE() << "no exception for " << bad;
        }
        catch (const RangeException<unsigned int>& e)
        {
            EXPECT_EQ(e.getValue(), bad);
            EXPECT_EQ(e.getLow(), 1u);
            EXPECT_EQ(e.getHigh(), 3u);
            // Compared character for character, template arguments and "class" prefixes included,
            // so a rename of the parser or its parameters has to be carried over here.
            EXPECT_STREQ(e.getLocation().function,
                         "Corvane::TextParser<wchar_t,class Corvane::StdAlloc,class "
                         "Corvane::DefaultCompare<wchar_t> >::operator []");
        }
    }
}

// A hex escape in a literal takes every hex digit that follows it, so the character after each one
// here must not be such a digit.
TEST(TextParser, WideRangesFollowUnsignedUnitsNarrowBytesAreSigned)
{
    WideParser w;
    EXPECT_TRUE(w(L"%[a-\x00ff]1", ConstStringT<wchar_t>(L"\x00e9z")));
    // Works only with unsigned comparison: as a signed 16-bit value 0xffff would be -1, below
    // 0x0100, and the range would hold nothing.
    EXPECT_TRUE(w(L"%[\x0100-\xffff]1", ConstStringT<wchar_t>(L"\xfffe\x0100")));
    // The range ends at '~', 0x7E, and 0xE9 lies above it.
    EXPECT_FALSE(w(L"%[ -~]1", ConstStringT<wchar_t>(L"\x00e9")));
    NarrowParser n;
    // As a signed byte 0xE9 is -23, which lies below the start of the range at 1.
    EXPECT_FALSE(n("%[\x01-~]1", ConstStringT<char>("\xe9")));
    // Signed, the range runs from -128 to -1 and holds both -23 and -128. The byte 0x7F in the
    // next check is 127 and falls outside.
    EXPECT_TRUE(n("%[\x80-\xff]1", ConstStringT<char>("\xe9\x80")));
    EXPECT_FALSE(n("%[\x80-\xff]1", ConstStringT<char>("\x7f")));
}

TEST(TextParser, GetUnsigned)
{
    WideParser w;
    ASSERT_TRUE(w(L" %1\b%2\b(%u3 , %[0-9a-fA-F]4) ", ConstStringT<wchar_t>(L"u t (1234 , 0a1b)")));
    EXPECT_EQ(w.getUnsigned(w[3]), 1234u);
    // Capture 4 is "0a1b", which its set of hex digits accepts, but getUnsigned reads decimal only
    // and raises at the letter.
    EXPECT_THROW(w.getUnsigned(w[4]), InvalidNumberFormatException);

    NarrowParser n;
    // The value is read only where ok is true. The rows go to both sides of the 32-bit limit:
    // 4294967295 fits and 4294967296 does not. 5000000000 would wrap to the plausible 705032704,
    // and the twenty nines go past 64 bits as well.
    struct
    {
        const char* text;
        bool ok;
        uint32_t value;
    } const numbers[] = {
        {"0", true, 0},           {"+7", true, 7},          {"4294967295", true, 4294967295u},
        {"4294967296", false, 0}, {"5000000000", false, 0}, {"99999999999999999999", false, 0},
        {"", false, 0},           {"12a", false, 0},        {"-1", false, 0},
    };
    for (const auto& c : numbers)
    {
        // "%1" takes any text, the empty one too, so the checking is left to getUnsigned alone.
        ASSERT_TRUE(n("%1", ConstStringT<char>(c.text)));
        if (c.ok)
            EXPECT_EQ(n.getUnsigned(n[1]), c.value) << c.text;
        else
            EXPECT_THROW(n.getUnsigned(n[1]), InvalidNumberFormatException) << c.text;
    }
    // A download size above 4 GiB in a wide capture.
    ASSERT_TRUE(w(L"%u1", ConstStringT<wchar_t>(L"4294967297")));
    // The %u directive accepts digits of any length, so the range is checked only on conversion.
    // Wrapped to 32 bits this number would come out as 1.
    EXPECT_THROW(w.getUnsigned(w[1]), InvalidNumberFormatException);
}

// The source is used again and then deleted before the copy is read, so captures shared between
// the two would show the wrong text or freed memory.
TEST(TextParser, CopyKeepsItsOwnCaptures)
{
    auto* source = new WideParser;
    ASSERT_TRUE((*source)(L"%1:%2", ConstStringT<wchar_t>(L"left:right")));
    WideParser copy(*source);
    ASSERT_TRUE((*source)(L"%1", ConstStringT<wchar_t>(L"other")));
    delete source;
    ASSERT_EQ(copy.getCaptureCount(), 2u);
    EXPECT_EQ(captureText<wchar_t>(copy, 1), L"left");
    EXPECT_EQ(captureText<wchar_t>(copy, 2), L"right");
}

TEST(TextParser, InlineStorageMovesToTheHeapForLongCaptures)
{
    TextParser<wchar_t, SmallAlloc<256>> p;
    // 300 characters are more than the 256 of the allocator, so the capture has to outgrow the
    // inline storage.
    std::wstring text(300, L'x');
    text += L":y";
    ASSERT_TRUE(p(L"%1:%2", ConstStringT<wchar_t>(text.data(), text.size())));
    ConstStringT<wchar_t> c1 = p[1].text();
    EXPECT_EQ(std::wstring(c1.getData(), c1.getLength()), std::wstring(300, L'x'));
    EXPECT_EQ(p[2].text().getLength(), 1u);

    // With StaticAlloc the storage cannot grow, so a capture of the same length raises instead of
    // moving.
    TextParser<char, StaticAlloc<256>> fixed;
    std::string big(300, 'a');
    EXPECT_THROW(fixed("%1", ConstStringT<char>(big.data(), big.size())), AllocatorLimitException);
    // Usable afterwards: the next call empties both arrays.
    EXPECT_TRUE(fixed("%[0-9.a-zA-Z]1:%[0-9]2", ConstStringT<char>("host:80")));
}

TEST(TextParser, PatternErrorsRaiseFromThePatternPosition)
{
    // Each pattern stops inside a quote or set directive. Two need something matched first: in
    // "\"%q" the literal quote takes the first character of the text, and in the group the 'a'
    // must fail on that quote before the second branch with its cut-off directive is read.
    const char* bad[] = {"%'", "%'\"", "\"%q", "%[*", "%[^", "%[\\", "%[*^", "%<a%|%'\""};
    for (const char* pattern : bad)
    {
        NarrowParser n;
        try
        {
            n(ConstStringT<char>(pattern), ConstStringT<char>("\"abc\""));
            ADD_FAILURE() << "no exception for " << pattern;
        }
        catch (const IteratorNoMoreItems& e)
        {
            // The raise comes from the iterator over the constant pattern characters as it steps
            // past the end, so the location is the same for every pattern here.
            EXPECT_STREQ(e.getLocation().function,
                         "Corvane::ArrayT<char,class Corvane::FlatArray<char const ,class "
                         "Corvane::ArrayRef<char const > > >::Iterator::getNext");
        }
    }
}

} // namespace
