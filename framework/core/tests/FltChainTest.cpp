/*
 * Runs filter chains over in-memory streams and checks the converted items together with the
 * errors raised when input ends or output is refused. A reading chain pulls bytes from the stream
 * through a filter that yields chars or wide chars; a writing chain pushes items through a filter
 * into bytes. The write tests keep a raw pointer to the stream next to the counted handle, so the
 * bytes can be inspected while that handle lives. A writer holds back what the stream did not
 * take, so room, flush and scope end must come in the order shown.
 */
#include "framework/core/FltChain.h"
#include "framework/core/FilterWrite.h"
#include "framework/core/InvalidUTF8Character.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/TypeConversionFilter.h"
#include "framework/core/WideToUtf8Filter.h"

#include "MemoryStreamForTests.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvane;

namespace
{

using Utf8Reader = FltChain<SeqFileInput, Utf8ToWideReader<SeqFileInput>>;
using ByteReader = FltChain<
    SeqFileInput,
    Filter<TypeConversionFilter<unsigned char, char, NullFilter<unsigned char>>>::Read<SeqFileInput>>;
using Utf8Writer = FilterWrite<SeqFileOutput, WideToUtf8Filter>;
using CharWriter = FilterWrite<SeqFileOutput, TypeConversionFilter<char, unsigned char, NullFilter<char>>>;

// A stream that takes `room` bytes in all, then nothing.
class LimitedStream : public CorvaneTest::MemoryStream
{
public:
    explicit LimitedStream(size_t room, bool writable = true) : room(room), writable(writable) {}
    std::size_t write(const void* buffer, std::size_t size) override
    {
        // A request that does not fit is cut down rather than refused: with room 1, a two-byte
        // write stores one byte and leaves room 0.
        size_t n = size < room ? size : room;
        room -= n;
        return MemoryStream::write(buffer, n);
    }
    bool canWrite() override { return writable; }
    size_t room;
    bool writable;
};

// Drains the reader, so an item that was only peeked before the call is still part of the result.
std::wstring readAll(Utf8Reader& r)
{
    std::wstring s;
    while (r.hasItems())
        s.push_back(r.getNext());
    return s;
}

} // namespace

TEST(FltChain, Utf8ReaderDecodesAStreamStrictly)
{
    // The sequences are one, two, four and one bytes long. The four-byte one is U+1F600, beyond 16
    // bits, so it comes out as the two surrogates D83D and DE00.
    Utf8Reader r(SeqFileInput(CorvaneTest::memoryInput("A\xC3\xA9\xF0\x9F\x98\x80!")));
    EXPECT_EQ(r.peek(), L'A');
    EXPECT_EQ(readAll(r), std::wstring(L"A\xE9\xD83D\xDE00!"));
    try
    {
        r.getNext();
        FAIL() << "no error";
    }
    catch (const IteratorNoMoreItems& e)
    {
        // The error comes from getBuffer, beneath getNext, and its type is wchar_t, the item the
        // chain hands out, not the byte it reads.
        EXPECT_STREQ(
            e.getLocation().function,
            "Corvane::FilterRead<class Corvane::SeqFileInput,class Corvane::Utf8ToWideFilter>::getBuffer");
        EXPECT_TRUE(e.getType() == typeid(wchar_t));
    }
    // C0 AF is an overlong form of '/', which strict UTF-8 forbids. The two good characters before
    // it must still be delivered; the error waits until the bad bytes are reached.
    Utf8Reader bad(SeqFileInput(CorvaneTest::memoryInput("ok\xC0\xAF")));
    EXPECT_EQ(bad.getNext(), L'o');
    EXPECT_EQ(bad.getNext(), L'k');
    EXPECT_THROW(bad.getNext(), InvalidUTF8Character);
}

TEST(FltChain, CopiesShareTheStream)
{
    Utf8Reader a(SeqFileInput(CorvaneTest::memoryInput("abc")));
    EXPECT_EQ(a.getNext(), L'a');
    // The copy continues where the first reader stopped, and each read moves both. Read-ahead kept
    // privately in a chain would break the a, b, c sequence.
    Utf8Reader b(a);
    EXPECT_EQ(b.getNext(), L'b');
    EXPECT_EQ(a.getNext(), L'c');
    EXPECT_FALSE(b.hasItems());
}

TEST(FltChain, ByteReaderPassesBytesAsChars)
{
    // 80 and FF are not valid UTF-8 here, yet they pass because this chain only changes the type.
    // The casts in the expectations keep the comparison right where char is signed.
    ByteReader r(SeqFileInput(CorvaneTest::memoryInput("a\x80\xFF")));
    EXPECT_EQ(r.getNext(), 'a');
    EXPECT_EQ(r.getNext(), static_cast<char>(0x80));
    EXPECT_EQ(r.getNext(), static_cast<char>(0xFF));
    try
    {
        r.getNext();
        FAIL() << "no error";
    }
    catch (const IteratorNoMoreItems& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::FilterRead<class Corvane::SeqFileInput,class "
                                               "Corvane::TypeConversionFilter<unsigned char,char,class "
                                               "Corvane::NullFilter<unsigned char> > >::getBuffer");
    }
}

TEST(FilterWrite, Utf8WriterToAStream)
{
    auto* stream = new CorvaneTest::MemoryStream();
    RefCntPtr<ISeqFileHandle> handle(stream);
    {
        Utf8Writer w{SeqFileOutput(handle)};
        // Six wide units without the terminator become 2 + 3 + 4 + 1 + 1 = 11 bytes. blockWrite
        // counts the units, not the bytes.
        const wchar_t text[] = L"\xE9\x20AC\xD83D\xDE00\r\n";
        EXPECT_EQ(w.blockWrite(text, 6, true), 6u);
    }
    EXPECT_EQ(stream->written, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n");
}

TEST(FilterWrite, Utf8WriterWithAFullStream)
{
    // The character needs two bytes and there is room for one, so the write fails halfway through
    // a sequence.
    auto* stream = new LimitedStream(1);
    RefCntPtr<ISeqFileHandle> handle(stream);
    Utf8Writer w{SeqFileOutput(handle)};
    try
    {
        w.write(L'\xE9');
        FAIL() << "no error";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_STREQ(
            e.getLocation().function,
            "Corvane::FilterWrite<class Corvane::SeqFileOutput,class Corvane::WideToUtf8Filter>::write");
        EXPECT_TRUE(e.getType() == typeid(wchar_t));
        // A fatal check, because the next line dereferences the reason.
        ASSERT_NE(e.getReason(), nullptr);
        EXPECT_STREQ(e.getReason()->getLocation().function, "Corvane::SeqFileOutput::write");
    }
    EXPECT_EQ(stream->written, "\xC3");
    stream->room = 10;
    // Only the A9 still pending goes out. Sending the whole character again would give C3 C3 A9.
    w.flush();
    EXPECT_EQ(stream->written, "\xC3\xA9");
}

TEST(FilterWrite, BlockWriteIntoAClosedStream)
{
    // There is room for 10 bytes, but canWrite says no, so the refusal cannot come from lack of
    // space.
    RefCntPtr<ISeqFileHandle> handle(new LimitedStream(10, false));
    Utf8Writer w{SeqFileOutput(handle)};
    const wchar_t text[] = L"ab";
    // The last argument picks how a shortfall is told: false returns the count taken, true raises.
    EXPECT_EQ(w.blockWrite(text, 2, false), 0u);
    try
    {
        w.blockWrite(text, 2, true);
        FAIL() << "no error";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::WriteIteratorBase<wchar_t,class "
                                               "Corvane::FilterWrite<class Corvane::SeqFileOutput,class "
                                               "Corvane::WideToUtf8Filter> >::blockWrite");
    }
}

TEST(FilterWrite, CharWriterToAStream)
{
    auto* stream = new LimitedStream(2);
    RefCntPtr<ISeqFileHandle> handle(stream);
    {
        CharWriter w{SeqFileOutput(handle)};
        w.write('o');
        w.write('k');
        try
        {
            // The stream is full after "ok", so this raises, but the writer has already accepted
            // the '!' and keeps it.
            w.write('!');
            FAIL() << "no error";
        }
        catch (const WriteIteratorNoSpace& e)
        {
            EXPECT_STREQ(e.getLocation().function, "Corvane::FilterWrite<class Corvane::SeqFileOutput,class "
                                                   "Corvane::TypeConversionFilter<char,unsigned char,class "
                                                   "Corvane::NullFilter<char> > >::write");
            EXPECT_TRUE(e.getType() == typeid(char));
        }
        EXPECT_EQ(stream->written, "ok");
        stream->room = 1;
        EXPECT_THROW(w.write('?'), WriteIteratorNoSpace); // the pending '!' goes first; '?' waits
        EXPECT_EQ(stream->written, "ok!");
        stream->room = 1;
    } // the destructor's flush writes '?'
    EXPECT_EQ(stream->written, "ok!?");
}
