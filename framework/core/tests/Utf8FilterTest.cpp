/*
 * Checks the UTF-8 decoding and encoding filters alone, then inside the read and write adapters,
 * and at the end through appendUtf8. A filter takes one item at a time and may hold an unfinished
 * sequence, so its output has to be taken before the next input, and a flush has to tell it that
 * the text is over. One table of byte sequences drives both the filter and the String constructor,
 * which must accept and reject the same input. The round trips join the two directions, and small
 * sources and targets in memory show when the adapters read, refuse, keep or flush data.
 */
#include "framework/core/AutoArrayT.h"
#include "framework/core/FilterRead.h"
#include "framework/core/FilterWrite.h"
#include "framework/core/InvalidUTF8Character.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/String.h"
#include "framework/core/ThrowHelpers.h"
#include "framework/core/Utf8ToWideFilter.h"
#include "framework/core/WideToUtf8Filter.h"

#include <gtest/gtest.h>

#include "WideToUtf8Output.h"

#include <string>
#include <vector>

using namespace Corvane;

namespace
{

using Bytes = std::vector<unsigned char>;
using Units = std::vector<unsigned>;

struct Decoded
{
    Units units;
    int errorByte = -1; // byte of the InvalidUTF8Character, -1 when none
    bool fromFlush = false;
};

// Feeds the bytes one by one and takes what is ready after each. An error ends the run, but the
// units decoded before it stay in the result, so a test can compare both.
Decoded decode(const Bytes& in, bool lenient)
{
    Decoded d;
    Utf8ToWideFilter f(lenient);
    try
    {
        for (unsigned char b : in)
        {
            f.input(b);
            // A loop, because a four-byte sequence leaves two units. Both must be taken before the
            // next byte, as the filter refuses input while a unit waits.
            while (f.hasOutput())
                d.units.push_back(static_cast<uint16_t>(f.takeOutput()));
        }
        d.fromFlush = true;
        // The filter cannot know by itself that the text is over; a sequence cut short is reported
        // here, with byte 0.
        f.flush();
        d.fromFlush = false;
    }
    catch (const InvalidUTF8Character& e)
    {
        d.errorByte = e.getByte();
    }
    return d;
}

// One input with the results of both modes. An error of 0 is not a rejected byte but the flush
// finding an unfinished sequence.
struct DecodeCase
{
    const char* name;
    Bytes in;
    Units strict;    // expected units when strict decoding succeeds
    int strictError; // or the byte it rejects (-1: none)
    Units lenient;   // expected units of lenient decoding
    int lenientError;
};

// Strict decoding rejects at the first byte that settles the matter: C0 at once, but E0 9F only at
// 9F, since E0 may begin a valid sequence. Lenient decoding keeps the low 16 bits of the value, so
// F4 90 80 80, which is 0x110000, gives 0000. It also gives up a sequence that breaks off: in C3
// C3 A9 the first C3 is lost, the second becomes a unit of its own, and so does the A9 now left
// without a lead.
const DecodeCase decodeCases[] = {
    {"ascii", {0x41}, {0x41}, -1, {0x41}, -1},
    {"last one-byte", {0x7F}, {0x7F}, -1, {0x7F}, -1},
    {"first two-byte", {0xC2, 0x80}, {0x80}, -1, {0x80}, -1},
    {"last two-byte", {0xDF, 0xBF}, {0x7FF}, -1, {0x7FF}, -1},
    {"first three-byte", {0xE0, 0xA0, 0x80}, {0x800}, -1, {0x800}, -1},
    {"euro sign", {0xE2, 0x82, 0xAC}, {0x20AC}, -1, {0x20AC}, -1},
    {"last three-byte", {0xEF, 0xBF, 0xBF}, {0xFFFF}, -1, {0xFFFF}, -1},
    {"first four-byte", {0xF0, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}, -1, {0xD800, 0xDC00}, -1},
    {"emoji", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}, -1, {0xD83D, 0xDE00}, -1},
    {"last four-byte", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}, -1, {0xDBFF, 0xDFFF}, -1},
    {"A then e-acute", {0x41, 0xC3, 0xA9}, {0x41, 0xE9}, -1, {0x41, 0xE9}, -1},
    {"encoded lone surrogate", {0xED, 0xA0, 0xBD}, {0xD83D}, -1, {0xD83D}, -1},
    {"continuation without lead", {0x80}, {}, 0x80, {0x80}, -1},
    {"overlong C0 80", {0xC0, 0x80}, {}, 0xC0, {0x00}, -1},
    {"overlong C0 AF", {0xC0, 0xAF}, {}, 0xC0, {0x2F}, -1},
    {"overlong C1 BF", {0xC1, 0xBF}, {}, 0xC1, {0x7F}, -1},
    {"overlong E0 80 80", {0xE0, 0x80, 0x80}, {}, 0x80, {0x00}, -1},
    {"overlong E0 9F BF", {0xE0, 0x9F, 0xBF}, {}, 0x9F, {0x7FF}, -1},
    {"overlong F0 8F BF BF", {0xF0, 0x8F, 0xBF, 0xBF}, {}, 0x8F, {0xFFFF}, -1},
    {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {}, 0x90, {0x0000}, -1},
    {"lead F5", {0xF5, 0x80, 0x80, 0x80}, {}, 0xF5, {0x0000}, -1},
    {"five-byte form", {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}, {}, 0xFB, {0xFFFF}, -1},
    {"six-byte form", {0xFC, 0x80, 0x80, 0x80, 0x80, 0x81}, {}, 0xFC, {0x0001}, -1},
    {"byte FE", {0xFE, 0x41}, {}, 0xFE, {0x41}, -1},
    {"byte FF dropped", {0xFF, 0x41}, {}, 0xFF, {0x41}, -1},
    {"lead then ASCII", {0xC3, 0x41}, {}, 0x41, {0x41}, -1},
    {"lead then lead", {0xC3, 0xC3, 0xA9}, {}, 0xC3, {0xC3, 0xA9}, -1},
    {"line feed in sequence", {0xC3, 0x0A}, {}, 0x0A, {0x0A}, -1},
    {"cut at the end", {0x61, 0xC3}, {0x61}, 0x00, {0x61}, 0x00},
    {"cut four-byte", {0xF0, 0x9F, 0x98}, {}, 0x00, {}, 0x00},
    {"empty", {}, {}, -1, {}, -1},
};

} // namespace

TEST(Utf8ToWideFilter, DecodesTableStrictAndLenient)
{
    for (const DecodeCase& c : decodeCases)
    {
        SCOPED_TRACE(c.name);
        Decoded s = decode(c.in, false);
        EXPECT_EQ(s.errorByte, c.strictError);
        // Units are compared on success (-1) and for a cut at the end (0), where those before the
        // cut are known. A rejected byte has no expected units in the table.
        if (c.strictError <= 0)
        {
            EXPECT_EQ(s.units, c.strict);
        }
        Decoded l = decode(c.in, true);
        EXPECT_EQ(l.errorByte, c.lenientError);
        EXPECT_EQ(l.units, c.lenient);
    }
}

TEST(Utf8ToWideFilter, StringDecodingAgreesWithTheStrictFilter)
{
    for (const DecodeCase& c : decodeCases)
    {
        SCOPED_TRACE(c.name);
        const char* bytes = reinterpret_cast<const char*>(c.in.data());
        // Includes 0: a String has no later call that could finish the sequence, so a cut at the
        // end raises from the constructor too.
        if (c.strictError >= 0)
        {
            EXPECT_THROW(String(bytes, c.in.size()), InvalidUTF8Character);
            continue;
        }
        String s(bytes, c.in.size());
        Units got(s.getData(), s.getData() + s.getLength());
        EXPECT_EQ(got, c.strict);
        StringCore<char> back = s.getUtf8();
        // The way back goes through String's encoder and is compared with the output of the stream
        // filter, so the two encoders are held to the same bytes.
        EXPECT_EQ(Bytes(back.getData(), back.getData() + back.getLength()), wideToUtf8Output(c.strict));
    }
}

TEST(Utf8ToWideFilter, ErrorKeepsStateAndNamesTheByte)
{
    Utf8ToWideFilter f;
    f.input(static_cast<unsigned char>(0xE2));
    f.input(static_cast<unsigned char>(0x82));
    try
    {
        // A line feed cannot continue the sequence E2 82, so it is refused, and the two bytes
        // already taken must stay as they are.
        f.input(static_cast<unsigned char>(0x0A));
        FAIL() << "no error";
    }
    catch (const InvalidUTF8Character& e)
    {
        EXPECT_EQ(e.getByte(), 0x0A);
        EXPECT_STREQ(e.getLocation().function, "Corvane::Utf8ToWideFilter::input");
        EXPECT_TRUE(e.getOwnMessage() == L"Invalid UTF-8 character / sequence: 0x0A");
    }
    f.input(static_cast<unsigned char>(0xAC)); // the sequence goes on where it was
    ASSERT_TRUE(f.hasOutput());
    // 2 << 12, 2 << 6 and 0x2C add up to 0x20AC, which comes out right only if the refused byte
    // left no trace.
    EXPECT_EQ(f.takeOutput(), L'\x20AC');
    // Input while a unit waits is refused with the new byte.
    f.input(static_cast<unsigned char>(0x41));
    try
    {
        // The unit 'A' has not been taken yet. The refused byte is named in the message, and the
        // 'A' is still delivered afterwards.
        f.input(static_cast<unsigned char>(0xC3));
        FAIL() << "no error";
    }
    catch (const InvalidUTF8Character& e)
    {
        EXPECT_TRUE(e.getOwnMessage() == L"Invalid UTF-8 character / sequence: 0xC3");
    }
    EXPECT_EQ(f.takeOutput(), L'A');
    // An unfinished sequence raises from every flush, with byte 0.
    f.input(static_cast<unsigned char>(0xC3));
    // Twice, because a failed flush must not clear the unfinished sequence.
    for (int i = 0; i < 2; ++i)
    {
        try
        {
            f.flush();
            FAIL() << "no error";
        }
        catch (const InvalidUTF8Character& e)
        {
            EXPECT_EQ(e.getByte(), 0);
            EXPECT_STREQ(e.getLocation().function, "Corvane::Utf8ToWideFilter::flush");
            EXPECT_TRUE(e.getOwnMessage() == L"Invalid UTF-8 character / sequence: 0x00");
        }
    }
}

// A high half cannot be written until the next unit or the end shows whether it has a partner. In
// D83D 41 it turns out to be alone, so ED A0 BD is written before 41. In D83D D83D DE00 the first
// half is alone and the second one makes a pair.
TEST(WideToUtf8Filter, EncodesAtEveryLengthBoundary)
{
    struct Case
    {
        Units in;
        Bytes out;
    } cases[] = {
        {{0x00}, {0x00}},
        {{0x7F}, {0x7F}},
        {{0x80}, {0xC2, 0x80}},
        {{0x7FF}, {0xDF, 0xBF}},
        {{0x800}, {0xE0, 0xA0, 0x80}},
        {{0xFFFF}, {0xEF, 0xBF, 0xBF}},
        {{0xD83D}, {0xED, 0xA0, 0xBD}},               // lone high surrogate
        {{0xDE00}, {0xED, 0xB8, 0x80}},               // lone low surrogate
        {{0xD800, 0xDC00}, {0xF0, 0x90, 0x80, 0x80}}, // U+10000
        {{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        {{0xDBFF, 0xDFFF}, {0xF4, 0x8F, 0xBF, 0xBF}}, // U+10FFFF
        {{0xD83D, 0x41}, {0xED, 0xA0, 0xBD, 0x41}},
        {{0xD83D, 0xD83D, 0xDE00}, {0xED, 0xA0, 0xBD, 0xF0, 0x9F, 0x98, 0x80}},
        {{0xDE00, 0xD83D}, {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(wideToUtf8Output(c.in), c.out);
    }
}

TEST(WideToUtf8Filter, RefusesInputWhileBytesWait)
{
    WideToUtf8Filter f;
    // Becomes two bytes, C3 and A9, and both wait in the filter.
    f.input(L'\xE9');
    try
    {
        // Must be refused without touching the waiting bytes, which are then taken in their order.
        // The error names wchar_t, the type that could not be put in.
        f.input(L'a');
        FAIL() << "no error";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::WideToUtf8Filter::input");
        EXPECT_TRUE(e.getType() == typeid(wchar_t));
    }
    EXPECT_EQ(f.takeOutput(), 0xC3);
    EXPECT_EQ(f.takeOutput(), 0xA9);
    EXPECT_FALSE(f.hasOutput());
}

TEST(Utf8RoundTrip, EveryCodeUnitAlone)
{
    // Includes the surrogate halves: each is encoded alone in three bytes, and the strict decoder
    // accepts that form, so they come back unchanged too.
    for (unsigned u = 0; u <= 0xFFFF; ++u)
    {
        Bytes b = wideToUtf8Output(Units{u});
        Decoded d = decode(b, false);
        // Asserted rather than expected, so a fault ends the loop at its first unit instead of
        // printing up to 65536 failures.
        ASSERT_EQ(d.errorByte, -1) << std::hex << u;
        ASSERT_EQ(d.units, Units{u}) << std::hex << u;
    }
}

TEST(Utf8RoundTrip, EverySurrogatePairIsOneFourByteSequence)
{
    for (unsigned hi = 0xD800; hi <= 0xDBFF; ++hi)
    {
        // Every high half is tried with a sample of the low ones: steps of 17 give 61 of the 1024,
        // beginning with DC00.
        for (unsigned lo = 0xDC00; lo <= 0xDFFF; lo += 0x11)
        {
            Bytes b = wideToUtf8Output(Units{hi, lo});
            // Four bytes prove that the halves were joined; encoded apart they would take six.
            ASSERT_EQ(b.size(), 4u);
            Decoded d = decode(b, false);
            ASSERT_EQ(d.units, (Units{hi, lo})) << std::hex << hi << ' ' << lo;
        }
    }
}

TEST(Utf8RoundTrip, StringOfAllCodeUnits)
{
    // In ascending order a high half stands before a low one at one place, DBFF DC00. That pair
    // becomes one four-byte sequence and decodes to the same two units, so the length is kept. The
    // text begins with a zero unit, so each step has to work by length.
    std::wstring all;
    for (unsigned u = 0; u <= 0xFFFF; ++u)
        all.push_back(static_cast<wchar_t>(u));
    String s(all.data(), all.size());
    StringCore<char> utf8 = s.getUtf8();
    String back(utf8.getData(), utf8.getLength());
    ASSERT_EQ(back.getLength(), all.size());
    EXPECT_TRUE(back == s);
}

namespace
{

// Byte source over a vector, as an input iterator.
struct ByteSource
{
    // Borrowed, so the vector must outlive the filter that reads from it.
    const Bytes* bytes;
    size_t pos = 0;
    bool hasItems() const { return pos < bytes->size(); }
    // Does not check the range itself; the caller has to ask hasItems first.
    const unsigned char& getNext() { return (*bytes)[pos++]; }
};

// Byte target that takes `room` bytes, then refuses like a full stream.
struct Sink
{
    // Kept apart from the target, which is handed over by value, so the test can look at the bytes
    // and change the room while the filter is in use.
    Bytes written;
    size_t room = 1000;
    int flushes = 0;
};
struct SinkTarget
{
    Sink* sink;
    void write(unsigned char b)
    {
        // Raises before anything changes, so a refused byte counts as not written and can be
        // offered again.
        if (sink->room == 0)
            throwWriteIteratorNoSpace(CodeLocation{"Sink::write", 1, "Sink::write"}, typeid(unsigned char));
        --sink->room;
        sink->written.push_back(b);
    }
    // Stays true even without room, so a full sink shows itself only when a byte is written.
    bool canWrite() const { return true; }
    void flush() { ++sink->flushes; }
};

} // namespace

TEST(FilterRead, DecodesFromASourceAndReportsTheEnd)
{
    Bytes in = {0x41, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80};
    FilterRead<ByteSource, Utf8ToWideFilter> r(ByteSource{&in});
    std::vector<unsigned> got;
    // After the last byte is read the source is empty, but the second half of the pair still
    // waits, so hasItems has to count units held in the filter too.
    while (r.hasItems())
        got.push_back(static_cast<uint16_t>(r.getNext()));
    EXPECT_EQ(got, (Units{0x41, 0xE9, 0xD83D, 0xDE00}));
    EXPECT_THROW(r.getNext(), IteratorNoMoreItems);

    Bytes ab = {0x61, 0x62};
    FilterRead<ByteSource, Utf8ToWideFilter> p(ByteSource{&ab});
    // Peeking decodes a unit and keeps it, so a second peek and the following getNext give the
    // same one.
    EXPECT_EQ(p.peek(), L'a');
    EXPECT_EQ(p.peek(), L'a');
    EXPECT_EQ(p.getNext(), L'a');
    EXPECT_EQ(p.getNext(), L'b');
    EXPECT_FALSE(p.hasItems());
}

TEST(FilterRead, LoneDroppedByteAndEmptySource)
{
    Bytes ff = {0xFF};
    FilterRead<ByteSource, Utf8ToWideFilter> r(ByteSource{&ff}, Utf8ToWideFilter(true));
    // The source still has a byte, so the answer is true, although lenient decoding drops that
    // byte. The end shows only when getNext asks for a unit and finds none.
    EXPECT_TRUE(r.hasItems());
    try
    {
        r.getNext();
        FAIL() << "no error";
    }
    catch (const IteratorNoMoreItems& e)
    {
        std::string fn = e.getLocation().function;
        // Checks the start and the end of the name; between them stands the name of the source
        // type.
        EXPECT_EQ(fn.rfind("Corvane::FilterRead<", 0), 0u) << fn;
        EXPECT_NE(fn.find(",class Corvane::Utf8ToWideFilter>::getBuffer"), std::string::npos) << fn;
    }
    Bytes none;
    FilterRead<ByteSource, Utf8ToWideFilter> e(ByteSource{&none});
    EXPECT_FALSE(e.hasItems());
    EXPECT_THROW(e.getNext(), IteratorNoMoreItems);

    Bytes cut = {0x61, 0xC3};
    FilterRead<ByteSource, Utf8ToWideFilter> c(ByteSource{&cut}, Utf8ToWideFilter(true));
    EXPECT_EQ(c.getNext(), L'a');
    EXPECT_TRUE(c.hasItems()); // 0xC3 is still unread
    // Lenient decoding forgives wrong bytes but not a sequence cut off by the end of the source.
    EXPECT_THROW(c.getNext(), InvalidUTF8Character);
    EXPECT_FALSE(c.hasItems()); // inside a sequence with the source exhausted
}

TEST(FilterRead, EncodesWideTextWithAPairAtTheEnd)
{
    struct UnitSource
    {
        const std::wstring* s;
        size_t pos = 0;
        bool hasItems() const { return pos < s->size(); }
        const wchar_t& getNext() { return (*s)[pos++]; }
    };
    // The pair ends the text, so its four bytes must all come out after the source is exhausted.
    std::wstring text = L"a\xD83D\xDE00";
    FilterRead<UnitSource, WideToUtf8Filter> r(UnitSource{&text});
    Bytes got;
    while (r.hasItems())
        got.push_back(r.getNext());
    EXPECT_EQ(got, (Bytes{0x61, 0xF0, 0x9F, 0x98, 0x80}));

    std::wstring lone = L"\xD83D"; // held until the end shows it is alone
    FilterRead<UnitSource, WideToUtf8Filter> l(UnitSource{&lone});
    got.clear();
    while (l.hasItems())
        got.push_back(l.getNext());
    EXPECT_EQ(got, (Bytes{0xED, 0xA0, 0xBD}));
}

TEST(FilterWrite, FullTargetRaisesWithReasonAndKeepsTheBytes)
{
    Sink sink;
    // Room for one of the two bytes of U+00E9: C3 gets through, A9 is refused and stays in the
    // filter.
    sink.room = 1;
    {
        FilterWrite<SinkTarget, WideToUtf8Filter> w(SinkTarget{&sink});
        try
        {
            w.write(L'\xE9');
            FAIL() << "no error";
        }
        catch (const WriteIteratorNoSpace& e)
        {
            EXPECT_TRUE(e.getType() == typeid(wchar_t));
            // The error seen by the caller speaks of the wide character, and the sink's own error
            // is attached as its reason.
            ASSERT_NE(e.getReason(), nullptr);
            EXPECT_STREQ(e.getReason()->getLocation().function, "Sink::write");
        }
        EXPECT_EQ(sink.written, (Bytes{0xC3}));
        EXPECT_FALSE(w.hasItems());
        sink.room = 10;
        // Takes no second try at U+00E9: its A9 is written from the filter, and repeating the
        // character would put it in the stream twice.
        w.write(L'a'); // the waiting byte goes first
        EXPECT_EQ(sink.written, (Bytes{0xC3, 0xA9, 0x61}));
    }
    // The flush comes from the destructor at the end of the block, once, after the waiting bytes
    // are gone.
    EXPECT_EQ(sink.flushes, 1);
}

TEST(FilterWrite, DestructorRaisesUnlessAnotherErrorUnwinds)
{
    Sink sink;
    // No byte fits, so the first attempt to write fails, and that attempt is put off until the
    // destructor.
    sink.room = 0;
    auto writeHighSurrogate = [&]
    {
        FilterWrite<SinkTarget, WideToUtf8Filter> w(SinkTarget{&sink});
        w.write(L'\xD83D'); // held; the destructor's flush has to write it
    };
    EXPECT_THROW(writeHighSurrogate(), WriteIteratorNoSpace);

    struct Other
    {
    };
    // Here the destructor runs while Other is under way. A second exception leaving it would end
    // the program, so its own failure has to be held back and Other must arrive.
    auto unwinding = [&]
    {
        FilterWrite<SinkTarget, WideToUtf8Filter> w(SinkTarget{&sink});
        w.write(L'\xD83D');
        throw Other{};
    };
    EXPECT_THROW(unwinding(), Other);
}

TEST(FilterWrite, BlockWriteStopsWhereRoomEnds)
{
    Sink sink;
    FilterWrite<SinkTarget, WideToUtf8Filter> w(SinkTarget{&sink});
    const wchar_t text[] = L"ab\x20AC";
    // The result counts wide characters, not bytes: 3 are taken although they fill 5 bytes, three
    // of them for the euro sign.
    EXPECT_EQ(w.blockWrite(text, 3, true), 3u);
    EXPECT_EQ(sink.written, (Bytes{0x61, 0x62, 0xE2, 0x82, 0xAC}));
}

TEST(AppendUtf8, LenientAppendToWideArray)
{
    AutoArrayT<wchar_t> a;
    // Each call is a text of its own; an unfinished sequence does not carry over to the next call
    // but raises.
    appendUtf8(a, "A\xFF", 2);        // a dropped byte at the end is no error
    appendUtf8(a, "\xC3\xA9\x80", 3); // lone continuation becomes its own unit
    appendUtf8(a, "\xF0\x9F\x98\x80", 4);
    EXPECT_EQ(std::wstring(a.getData(), a.getCount()), std::wstring(L"A\xE9\x80\xD83D\xDE00"));
    EXPECT_THROW(appendUtf8(a, "b\xC3", 2), InvalidUTF8Character);
    // A, E9, 80, the two halves D83D and DE00, and the 'b' appended before the cut was found.
    EXPECT_EQ(a.getCount(), 6u); // the units before the cut stay
}
