// Scanning text streams: what each call matches and consumes, line reading, the fixed look-ahead,
// and decimal digits read straight from a chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryStreamForTests.h"
#include "framework/core/AllocatorLimitException.h"
#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/TextScanner.h"

using namespace Corvane;

namespace
{

using ByteChain = FltChain<
    SeqFileInput,
    Filter<TypeConversionFilter<unsigned char, char, NullFilter<unsigned char>>>::Read<SeqFileInput>>;
using Utf8Chain = FltChain<SeqFileInput, Utf8ToWideReader<SeqFileInput>>;
using NarrowScanner = TextScanner<char, SmallAlloc<256>>;
using WideScanner = TextScanner<wchar_t, SmallAlloc<512>>;

// Gives the scanner one char for each byte, with no decoding, so a multi-byte UTF-8 character
// would arrive as several items.
ByteChain byteChain(const std::string& bytes)
{
    return ByteChain(SeqFileInput(CorvaneTest::memoryInput(bytes)));
}
// Decodes while reading, so the scanner sees wchar_t units and its positions count units, not
// bytes.
Utf8Chain utf8Chain(const std::string& bytes)
{
    return Utf8Chain(SeqFileInput(CorvaneTest::memoryInput(bytes)));
}

// Everything the scanner has not consumed, read through a fresh iterator (nothing is committed).
template <class T, class Scanner> std::basic_string<T> rest(Scanner& s)
{
    std::basic_string<T> r;
    // The iterator starts at the first unconsumed character, so what an earlier call had buffered
    // but not matched is read again here.
    auto it = s.getInput().getFwIter();
    while (it.hasItems())
        r += it.getNext();
    return r;
}

// readLine leaves its line in capture 1 as well, which lets the table check patterns and line
// reads the same way. The text is copied by length into an own string, so it stays valid after the
// next scanner call.
template <class T, class Scanner> std::basic_string<T> capture1(Scanner& s)
{
    ConstStringT<T> t = s[1].text();
    return std::basic_string<T>(t.getData(), t.getLength());
}

// One scanner call and what it must give. A failed call may have a capture too: readLine at the
// end of the stream returns false and leaves capture 1 empty.
struct Step
{
    const char* pattern; // null: readLine
    bool result;
    const char* capture; // null: not checked
};

// The steps run in order on one scanner, so each starts where the one before stopped. The rest is
// compared after the last step.
struct ScanCase
{
    std::string input;
    std::vector<Step> steps;
    std::string rest;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScanCase.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << "input '" << c.input << "'";
}

// A failed call moves nothing: on "trux" both words fail, then "%1 %" starts again at 't'. That
// capture takes as little as it can but at least one character, and the blank after it may match
// nothing, so "rux" is left. In " %1\n%" the line end is CR LF; a lone LF does not match. As the
// capture may not be empty, "\r\nx\r\n" gives "\r\nx". The empty alternative in "%<...%|%>%"
// matches without consuming, so "ab!" succeeds and stays whole. readLine also drops a lone CR that
// ends the stream.
const ScanCase scanCases[] = {
    // boolean tokens of packages.inf
    {"true,", {{"true%", true, nullptr}}, ","},
    {"false]", {{"true%", false, nullptr}, {"false%", true, nullptr}}, "]"},
    {"trux", {{"true%", false, nullptr}, {"false%", false, nullptr}, {"%1 %", true, "t"}}, "rux"},
    {"t  x", {{"%1 %", true, "t"}}, "x"},
    // without a final '%' the pattern must reach the end of the stream
    {"abc def", {{"abc", false, nullptr}}, "abc def"},
    {"abc", {{"abc", true, nullptr}}, ""},
    // source-list lines
    {"  abc\r\ndef\r\n", {{" %1\n%", true, "abc"}, {" %1\n%", true, "def"}, {" %1\n%", false, nullptr}}, ""},
    {"\r\nx\r\n", {{" %1\n%", true, "\r\nx"}}, ""},
    {"deb http://h/x main", {{" %1\n%", false, nullptr}}, "deb http://h/x main"},
    {"abc\ndef\n", {{" %1\n%", false, nullptr}}, "abc\ndef\n"},
    {"a\r\nlast", {{" %1\n%", true, "a"}, {" %1\n%", false, nullptr}}, "last"},
    // a match consumes what it matched, not what a failed alternative read beyond it
    {"abx", {{"a%<bc%|%>%", true, nullptr}}, "bx"},
    {"ab;", {{"%<%[a-z]1;%|%>%", true, nullptr}}, ""},
    {"ab!", {{"%<%[a-z]1;%|%>%", true, nullptr}}, "ab!"},
    // line reading
    {"", {{nullptr, false, ""}}, ""},
    {"\r\n", {{nullptr, true, ""}, {nullptr, false, ""}}, ""},
    {"a\r\r\n", {{nullptr, true, "a\r"}}, ""},
    {"abc\r", {{nullptr, true, "abc"}, {nullptr, false, ""}}, ""},
    {"l1\r\nl2", {{nullptr, true, "l1"}, {nullptr, true, "l2"}, {nullptr, false, ""}}, ""},
    {"a\nb\r\n", {{nullptr, true, "a\nb"}}, ""},
    {"x\r\n", {{"%1 %", true, "x"}, {nullptr, true, ""}}, ""},
};

class ScanTable : public ::testing::TestWithParam<ScanCase>
{
};

// Returns void because ASSERT_EQ needs it. A wrong result leaves the function at once, since the
// later steps rely on the position this one should have reached.
template <class T, class Scanner> void runSteps(Scanner& s, const ScanCase& c)
{
    for (const Step& step : c.steps)
    {
        bool r;
        if (step.pattern)
        {
            // The table holds narrow ASCII patterns; widening them character by character lets
            // both scanners share it.
            std::basic_string<T> pattern;
            for (const char* p = step.pattern; *p; ++p)
                pattern += static_cast<T>(*p);
            r = s(ConstStringT<T>(pattern.data(), pattern.size()));
        }
        else
        {
            r = s.readLine();
        }
        ASSERT_EQ(r, step.result) << (step.pattern ? step.pattern : "readLine");
        // Checked whatever the call returned, so a failing readLine must also have emptied its
        // capture.
        if (step.capture)
        {
            // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended
            // when T is wider than char.
            std::basic_string<T> expected;
            for (const char* p = step.capture; *p; ++p)
                expected += static_cast<T>(static_cast<unsigned char>(*p));
            EXPECT_EQ(capture1<T>(s), expected) << (step.pattern ? step.pattern : "readLine");
        }
    }
    std::basic_string<T> expectedRest;
    for (char ch : c.rest)
        expectedRest += static_cast<T>(static_cast<unsigned char>(ch));
    EXPECT_EQ(rest<T>(s), expectedRest);
}

TEST_P(ScanTable, NarrowBytes)
{
    NarrowScanner s(byteChain(GetParam().input));
    runSteps<char>(s, GetParam());
}

// The same rows hold for the decoding chain because the inputs are ASCII, where one byte is one
// unit.
TEST_P(ScanTable, WideUtf8)
{
    WideScanner s(utf8Chain(GetParam().input));
    runSteps<wchar_t>(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Streams, ScanTable, ::testing::ValuesIn(scanCases));

TEST(TextInBuffer, CommitDropsWhatTrackingIteratorsRead)
{
    using Buffer = TextInBuffer<ByteChain, SmallAlloc<256>>;
    Buffer b(byteChain("abcdef"));
    Buffer::Iterator it = b.getFwIter();
    EXPECT_EQ(it.getNext(), 'a');
    EXPECT_EQ(it.getNext(), 'b');
    // Made at position 2, before anything is committed, and used again after the commit.
    Buffer::Iterator copy = it;
    EXPECT_EQ(it.peek(), 'c'); // fetched, not read
    // Position 4 has to be in the buffer, so it now holds 'a' to 'e', which is the 5 returned.
    EXPECT_EQ(b.fetch(4), 5u);
    // Peeking and fetching do not move the mark, reading does. The mark is at 2, so 'a' and 'b' go
    // and the three characters 'c', 'd', 'e' stay.
    b.commit();
    EXPECT_EQ(b.getBase(), 2u);
    EXPECT_EQ(b.getCount(), 3u);
    // Iterators made before the commit keep their absolute positions.
    EXPECT_EQ(copy.getNext(), 'c');
    // With false as the last argument the iterator reads without moving the mark that commit uses.
    Buffer::Iterator quiet(b, b.getBase(), false);
    EXPECT_EQ(quiet.getNext(), 'c');
    EXPECT_EQ(quiet.getNext(), 'd');
    b.commit(); // the mark is where the tracking copy stopped, not the quiet iterator
    EXPECT_EQ(b.getBase(), 3u);
    // Starts at absolute position 5, ahead of the base at 3. Reading 'f' moves the mark to 6, so
    // the next commit drops 'd' and 'e' as well and leaves the buffer empty.
    Buffer::Iterator last(b, 5, true);
    EXPECT_EQ(last.getNext(), 'f');
    EXPECT_FALSE(last.hasItems());
    EXPECT_THROW((void)last.peek(), IteratorNoMoreItems);
    EXPECT_THROW(last.getNext(), IteratorNoMoreItems);
    b.commit();
    EXPECT_EQ(b.getBase(), 6u);
    EXPECT_EQ(b.getCount(), 0u);
}

TEST(TextScanner, Utf8LinesKeepTheirCharacters)
{
    // The 'e' is written as \x65 because a plain 'e' after \x9F would be read as a further hex
    // digit. The expected literal is split in two for the same reason.
    WideScanner s(utf8Chain("gr\xC3\xBC\xC3\x9F\x65\r\n\xE2\x82\xAC 5\r\n"));
    ASSERT_TRUE(s.readLine());
    EXPECT_EQ(capture1<wchar_t>(s), L"gr\x00fc\x00df"
                                    L"e");
    // Goes on behind the first line end. Capture 1 is the euro sign, one unit made from three
    // bytes, and %u2 puts the digits into capture 2.
    ASSERT_TRUE(s(L"%1 %u2\n%"));
    EXPECT_EQ(capture1<wchar_t>(s), L"\x20ac");
    EXPECT_EQ(s.getUnsigned(s[2]), 5u);
}

TEST(TextScanner, LongLinesMoveTheLookAheadToTheHeap)
{
    // Far longer than the 256 of the scanner's allocator, so the whole line fits only if the
    // look-ahead grows. The second match shows that the scanner goes on correctly after that.
    std::string line(5000, 'x');
    NarrowScanner s(byteChain(" " + line + "\r\nnext\r\n"));
    ASSERT_TRUE(s(" %1\n%"));
    EXPECT_EQ(capture1<char>(s), line);
    ASSERT_TRUE(s(" %1\n%"));
    EXPECT_EQ(capture1<char>(s), "next");
}

TEST(TextScanner, FixedLookAheadRaisesAndConsumesNothing)
{
    using Fixed = TextScanner<wchar_t, StaticAlloc<20>>;
    // Declared outside the scanner's block so that the chain can be read again once the scanner is
    // gone.
    Utf8Chain chain = utf8Chain(std::string(25, 'a') + "x");
    {
        Fixed s(chain);
        // The 'x' stands at index 25, but the look-ahead holds 20 characters. The search runs into
        // the limit before it can succeed or fail, and the 20 characters read so far stay buffered
        // at base 0.
        EXPECT_THROW(s(L"%1x%"), AllocatorLimitException);
        EXPECT_EQ(s.getInput().getBase(), 0u);
        EXPECT_EQ(s.getInput().getCount(), 20u);
        // Within the limit the same scanner still works, from the same place.
        EXPECT_FALSE(s(L"true%"));
        EXPECT_TRUE(s(L"a%"));
        EXPECT_EQ(s.getInput().getBase(), 1u);
    }
    // The buffered characters went with the scanner; the one it could not hold is still in the chain.
    ASSERT_TRUE(chain.hasItems());
    EXPECT_EQ(chain.getNext(), L'a');
    // Starts at 1 for the 'a' just read. The loop takes four more and stops on 'x': 25 letters
    // less the 20 buffered ones make 5.
    int left = 1;
    while (chain.hasItems() && chain.getNext() == L'a')
        ++left;
    EXPECT_EQ(left, 5);

    // The match ends at the 'e' and reads nothing beyond it, so the comma is still in the chain
    // after the scanner is destroyed.
    Utf8Chain tokens = utf8Chain("true, false]");
    {
        Fixed s(tokens);
        EXPECT_TRUE(s(L"true%"));
    }
    EXPECT_EQ(tokens.getNext(), L',');
}

// A source that counts what it gave: the look-ahead may take from it only what the match had to read
// (an interactive source must not be asked for the next line while the current one is matched).
struct CountingSource
{
    // Borrowed, so the text has to outlive the scanner that holds this source.
    const char* text;
    std::size_t length;
    // Both the index of the next character and the number handed out so far.
    std::size_t given;
    bool hasItems() const { return given < length; }
    const char& getNext() { return text[given++]; }
};

TEST(TextScanner, LookAheadTakesFromTheSourceOnlyWhatTheMatchRead)
{
    const std::string longLine(200, 'x');
    struct
    {
        std::string input;
        const char* pattern; // null: readLine
        bool result;
        std::size_t given;
        uint32_t consumed;
    } const cases[] = {
        {"  ab\r\ncd\r\n", " %1\n%", true, 6, 6}, {" " + longLine + "\r\nnext\r\n", " %1\n%", true, 203, 203},
        {"a\rb\r\nc\r\n", "%1\n%", true, 5, 5},   {"ab;cd;", "%1;%", true, 3, 3},
        {"abcdx", "%(0,3)1x%", false, 4, 0},      {"abx", "%(0,3)1x%", true, 3, 3},
        {"abc", " %1\n%", false, 3, 0},           {"ab\r\ncd", nullptr, true, 4, 4},
    };
    for (const auto& c : cases)
    {
        TextScanner<char, SmallAlloc<256>, CountingSource> s(
            CountingSource{c.input.data(), c.input.size(), 0});
        const bool r = c.pattern ? s(c.pattern) : s.readLine();
        const char* what = c.pattern ? c.pattern : "readLine";
        EXPECT_EQ(r, c.result) << what << " on " << c.input;
        // The count is read from the source inside the scanner, because the one passed in was a
        // temporary.
        EXPECT_EQ(s.getInput().getSource().given, c.given) << what << " on " << c.input;
        EXPECT_EQ(s.getInput().getBase(), c.consumed) << what << " on " << c.input;
    }
}

TEST(TextScanner, ReadDecimalDigits)
{
    struct
    {
        const char* text;
        bool ok;
        uint32_t value;
        wchar_t next; // 0: chain exhausted
    } const cases[] = {
        {"123,", true, 123, L','},
        {",", false, 0, L','},
        {"", false, 0, 0},
        {"007x", true, 7, L'x'},
        {"4294967295", true, 4294967295u, 0},
        {"-5", false, 0, L'-'},
        {"\xC4\xB0", false, 0, 0x130}, // U+0130: its low byte is the code of '0'
    };
    for (const auto& c : cases)
    {
        Utf8Chain chain = utf8Chain(c.text);
        // Starts as 99 so that the rows expecting 0 show that a failed read writes the value too.
        uint32_t value = 99;
        EXPECT_EQ(_intr::readDecimalDigits(chain, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (c.next)
        {
            // The character that ends the digits is looked at but not taken, so the caller finds
            // it next in the chain.
            ASSERT_TRUE(chain.hasItems());
            EXPECT_EQ(chain.peek(), c.next);
        }
        else
        {
            EXPECT_FALSE(chain.hasItems());
        }
    }
    // 4294967296 is one more than a uint32_t holds. 18446744073709551616 is 2 to the power of 64
    // and would wrap to 0 in a 64-bit sum, so a check of the final sum alone would miss it.
    for (const char* big : {"4294967296", "99999999999", "18446744073709551616"})
    {
        Utf8Chain chain = utf8Chain(big);
        uint32_t value = 0;
        EXPECT_THROW(_intr::readDecimalDigits(chain, value), InvalidNumberFormatException) << big;
    }
}

} // namespace
