/*
 * Renders patterns with numbered arguments and compares the complete output. The pattern has to be
 * set first, because setting it drops the arguments; arguments are then added in order, the first
 * being %1, and render sends the result to a writer. A successful render clears the arguments but
 * keeps the pattern, so one format object can serve several times, while a failed render keeps the
 * arguments. The helpers collect the output in an array with an optional limit; other tests write
 * to a UTF-8 byte sink or use the variant that renders into a buffer of its own.
 */
#include "framework/core/TextFormat.h"
#include "framework/core/AllocatorLimitException.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/FilterWrite.h"
#include "framework/core/InvalidUTF8Character.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/NullPointerException.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/StaticAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/String.h"
#include "framework/core/TextFormatBuffer.h"
#include "framework/core/ThrowHelpers.h"
#include "framework/core/WideToUtf8Filter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace Corvane;

namespace
{

using Format = TextFormat<wchar_t, SmallAlloc<256>>;

// room is the number of units the writer accepts; the default is far beyond any text used here. If
// render raises, the collected output is lost with the local array.
std::wstring render(Format& f, size_t room = 0xFFFFFFFF)
{
    AutoArrayT<wchar_t, SmallAlloc<256>> out;
    AutoArrayT<wchar_t, SmallAlloc<256>>::WriteIter w(out, room);
    f.render(w);
    return std::wstring(out.getData(), out.getCount());
}

std::wstring render(const wchar_t* pattern, std::initializer_list<const wchar_t*> args)
{
    Format f;
    f.setPattern(pattern);
    for (const wchar_t* a : args)
        f.setArg(a);
    return render(f);
}

} // namespace

// An argument that was not supplied renders as nothing. A number may have two digits, so "%12"
// asks for argument 12 and not for argument 1 followed by '2'. With an empty pattern the arguments
// come out one after the other.
TEST(TextFormat, DirectiveTable)
{
    struct Case
    {
        // A '%' directly after a number closes the directive and is not printed: "%1%%2" reads as
        // "%1%" and "%2", giving "ab", while in "%1%%" the last '%' stands alone and is kept. A
        // plain newline becomes CR LF, and "%" before it keeps it a single LF.
        const wchar_t* pattern;
        std::initializer_list<const wchar_t*> args;
        // An option block that breaks off at the end of the pattern ends the output there, and the
        // text before it stays.
        const wchar_t* want;
    } cases[] = {
        {L"%1 and %2", {L"x", L"y", L"z"}, L"x and y"},
        {L"[%3]", {L"x", L"y"}, L"[]"},
        {L"[%0]", {L"x"}, L"[]"},
        {L"100%%", {}, L"100%"},
        {L"50%", {}, L"50%"},
        {L"%x", {L"a"}, L"x"},
        {L"%1%", {L"a"}, L"a"},
        {L"%1%%", {L"a"}, L"a%"},
        {L"%1%%2", {L"a", L"b"}, L"ab"},
        {L"%12", {L"a"}, L""},
        {L"a\nb", {}, L"a\r\nb"},
        {L"a%\nb", {}, L"a\nb"},
        {L"", {L"x", L"y"}, L"xy"},
        {L"%{abc}1", {L"z"}, L"c}1"},
        {L"x%{04", {L"z"}, L"x"},
        {L"x%{", {L"z"}, L"x"},
        {L"x%{+", {L"z"}, L"x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render(c.pattern, c.args), c.want) << c.pattern;
}

// A fill character ahead of the width pads on the left, one after it pads on the right: "{x4}"
// gives "xxab", "{4x}" gives "abxx". Without a fill character spaces are used, on the right unless
// '-' or '+' is given.
TEST(TextFormat, OptionTable)
{
    struct Case
    {
        const wchar_t* pattern;
        const wchar_t* arg;
        // With '-' or '+' the sign goes before the zeros, so -5 becomes "-005"; with a bare "04"
        // it counts as ordinary text and gives "00-5". The width never cuts a longer text, and an
        // empty argument is not padded.
        const wchar_t* want;
    } cases[] = {
        {L"%{04}1", L"-5", L"00-5"},  {L"%{-04}1", L"-5", L"-005"}, {L"%{+04}1", L"5", L"+005"},
        {L"%{+04}1", L"-5", L"-005"}, {L"%{04}1", L"5", L"0005"},   {L"%{4}1", L"ab", L"ab  "},
        {L"%{-4}1", L"ab", L"  ab"},  {L"%{+4}1", L"5", L"  +5"},   {L"%{4x}1", L"ab", L"abxx"},
        {L"%{x4}1", L"ab", L"xxab"},  {L"%{02}1", L"123", L"123"},  {L"[%{04}1]", L"", L"[]"},
        {L"%{+1}1", L"7", L"+7"},     {L"%{03}1.", L"+5", L"0+5."},
    };
    for (const Case& c : cases)
    {
        Format f;
        f.setPattern(c.pattern);
        f.setArg(c.arg);
        EXPECT_EQ(render(f), c.want) << c.pattern << " of " << c.arg;
    }
}

TEST(TextFormat, NumbersRadixFloatsAndFilter)
{
    Format f;
    f.setPattern(L"%1 %2 %{02}3 %4 %5 %6 %7");
    f.setArgUnsigned(0);
    f.setArgSigned(-42);
    // Radix and precision affect the arguments added afterwards; those already added keep their
    // form.
    f.setRadix(16);
    f.setArgUnsigned(10);
    f.setRadix(36);
    // 71 is 1 * 36 + 35, and digit 35 is 'Z', hence "1Z".
    f.setArgUInt64(71);
    f.setRadix(10);
    f.setArgFloat(1.5f);
    f.setArgInt64(-9000000000LL);
    f.setPrecision(2);
    f.setArgFloat(0.001);
    EXPECT_EQ(render(f), L"0 -42 0A 1Z 1.500000 -9000000000 1.00E-3");

    struct Brackets : IFormatArgFilter
    {
        ConstStringT<char> filter(char* buffer, const char* text, size_t length) override
        {
            // Built in a separate string first, so the result is right even if text lies inside
            // buffer. The returned view points into buffer, not at this local.
            std::string s = "<" + std::string(text, length) + ">";
            s.copy(buffer, s.size());
            return ConstStringT<char>(buffer, s.size());
        }
    } brackets;
    f.setArgFilter(&brackets);
    f.setPattern(L"%1 %2");
    f.setArgUnsigned(5);
    f.setArg(L"text");
    // The filter sees the number but not the text argument.
    EXPECT_EQ(render(f), L"<5> text");
}

TEST(TextFormat, RenderClearsArgumentsAndKeepsThePattern)
{
    Format f;
    f.setPattern(L"<%1>");
    f.setArg(L"a");
    EXPECT_EQ(render(f), L"<a>");
    EXPECT_EQ(f.getArgCount(), 0u);
    EXPECT_EQ(render(f), L"<>");
    f.setArg(String(L"b"));
    f.setArg(L'c');
    f.setArgChar("d\xC3\xA9");
    f.setArgChar('e');
    f.setPattern(L"%1"); // a new pattern drops the arguments
    EXPECT_EQ(f.getArgCount(), 0u);
    // A null wide pointer counts as an empty argument, whereas the narrow setters raise on null.
    f.setArg(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(f.getArgCount(), 1u);
    EXPECT_EQ(render(f), L"");
}

TEST(TextFormat, NarrowTextsAreDecodedAndNullsRaise)
{
    Format f;
    f.setPatternChar("\xC3\xA9%1\xF0\x9F\x98\x80");
    f.setArgChar("\xE2\x82\xAC");
    EXPECT_EQ(render(f), L"\xE9\x20AC\xD83D\xDE00");
    try
    {
        f.setPatternChar(nullptr);
        FAIL() << "no error";
    }
    catch (const NullPointerException& e)
    {
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::TextFormat<wchar_t,class Corvane::SmallAlloc<256> >::setPatternChar");
    }
    try
    {
        f.setArgChar(static_cast<const char*>(nullptr));
        FAIL() << "no error";
    }
    catch (const NullPointerException& e)
    {
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::TextFormat<wchar_t,class Corvane::SmallAlloc<256> >::setArgChar");
    }
}

TEST(TextFormat, CutUtf8LeavesTheArgumentsAsTheyWere)
{
    Format f;
    f.setPattern(L"%1|%2");
    f.setArg(L"a");
    // The 'b' before the cut sequence is valid but must not remain. The argument added next
    // becomes %2, which shows that no partial entry was left.
    EXPECT_THROW(f.setArgChar("b\xC3"), InvalidUTF8Character);
    EXPECT_EQ(f.getArgCount(), 1u);
    f.setArgChar("c");
    EXPECT_EQ(render(f), L"a|c");
    EXPECT_THROW(f.setPatternChar("x\xE2\x82"), InvalidUTF8Character);
    f.setArg(L"d");
    EXPECT_EQ(render(f), L"d"); // no pattern: the arguments one after the other
}

TEST(TextFormat, TooLittleRoomCutsTextsAndRaisesForSingleUnits)
{
    Format f;
    f.setPattern(L"%1");
    f.setArg(L"abcdef");
    EXPECT_EQ(render(f, 3), L"abc"); // an argument is cut silently

    f.setPattern(L"ab%1cd");
    f.setArg(L"xy");
    AutoArrayT<wchar_t, SmallAlloc<256>> out;
    // Of the 3 units of room "ab" takes two and the argument is cut to 'x' without an error. The
    // 'c' after it is a single unit from the pattern, and that write raises.
    AutoArrayT<wchar_t, SmallAlloc<256>>::WriteIter w(out, 3);
    try
    {
        f.render(w);
        FAIL() << "no error";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::AutoArrayT<wchar_t,class Corvane::SmallAlloc<256> >::WriteIter::write");
    }
    EXPECT_EQ(std::wstring(out.getData(), out.getCount()), L"abx");
    EXPECT_EQ(f.getArgCount(), 1u); // kept after a failed render
}

namespace
{
// The state sits outside ByteTarget, which is passed by value: its copies all write to the same
// sink through the pointer.
struct ByteSink
{
    std::vector<unsigned char> bytes;
    size_t room = 1000;
};
struct ByteTarget
{
    ByteSink* sink;
    void write(unsigned char b)
    {
        if (sink->room == 0)
            throwWriteIteratorNoSpace(CodeLocation{"ByteTarget::write", 1, "ByteTarget::write"},
                                      typeid(unsigned char));
        --sink->room;
        sink->bytes.push_back(b);
    }
    bool canWrite() const { return true; }
};
} // namespace

TEST(TextFormat, RendersIntoAUtf8StreamWriter)
{
    ByteSink sink;
    {
        // The scope ends the writer before the bytes are checked. The two surrogate units of the
        // argument come out as one 4-byte sequence, and the newline as 0D 0A.
        FilterWrite<ByteTarget, WideToUtf8Filter> out(ByteTarget{&sink});
        Format f;
        f.setPattern(L"\xE9%1\n");
        f.setArg(L"\xD83D\xDE00");
        f.render(out);
    }
    EXPECT_EQ(sink.bytes, (std::vector<unsigned char>{0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0x0D, 0x0A}));
}

TEST(TextFormat, LogLinePattern)
{
    TextFormat<wchar_t, SmallAlloc<256>> f;
    // In "%7%%{03}8" the second '%' closes %7, so the level letter and the padded number join to
    // "I002".
    f.setPattern(L"%{04}1/%{02}2/%{02}3 %{02}4:%{02}5:%{02}6 %7%%{03}8: [%9] %10 (%12:%13)");
    f.setArgUnsigned(2026);
    f.setArgUnsigned(3);
    f.setArgUnsigned(7);
    f.setArgUnsigned(9);
    f.setArgUnsigned(5);
    f.setArgUnsigned(0);
    f.setArg(L'I');
    f.setArgUnsigned(2);
    f.setArg(L"main");
    f.setArg(L"Installing package");
    f.setArg(L"TrmSetup::Installer_t::loadLocal");
    f.setArg(L"Installer.cpp");
    f.setArgUnsigned(42);
    EXPECT_EQ(render(f), L"2026/03/07 09:05:00 I002: [main] Installing package (Installer.cpp:42)");
}

TEST(TextFormat, NarrowAndStaticInstances)
{
    TextFormatBuffer<char, StaticAlloc<50>> a;
    a.setPattern("%1:%2");
    a.setArg("10.0.0.1");
    a.setArgUnsigned(8080);
    // The view refers to storage owned by the format object, so it is copied while a still exists.
    ConstStringT<char> r = a.render();
    EXPECT_EQ(std::string(r.getData(), r.getLength()), "10.0.0.1:8080");

    TextFormatBuffer<wchar_t, StdAlloc> b;
    b.setPatternCopy(L"~~erase-%1-%2-%3.$$$");
    b.setArgUnsigned(1);
    b.setArgUnsigned(2);
    b.setArgUnsigned(3);
    EXPECT_TRUE(String(b.render()) == L"~~erase-1-2-3.$$$");

    TextFormat<wchar_t, StaticAlloc<100>> s;
    s.setPattern(L"%1");
    // One unit more than the fixed capacity of 100, so adding the argument raises instead of
    // cutting the text.
    std::wstring big(101, L'x');
    EXPECT_THROW(s.setArg(big.c_str()), AllocatorLimitException);
}
