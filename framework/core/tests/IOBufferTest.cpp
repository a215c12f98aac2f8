/*
 * Checks a buffer that sits in front of a stream handle for both reading and writing, and a copy
 * loop between two handles. A scripted handle logs each device call and can limit how much it
 * gives or takes, so the tests see the order of calls as well as the bytes. Written bytes wait in
 * the buffer until it is full, flushed, refilled for reading or destroyed. A refill writes pending
 * output first, and that of a linked buffer too, so a prompt is out before its answer is awaited.
 */
#include "framework/core/IOBuffer.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptedHandle.h"
#include "framework/core/CopyStream.h"
#include "framework/core/NoMoreObjects.h"

using namespace Corvane;
using CorvaneTest::ScriptedHandle;
using ::testing::ElementsAre;

namespace
{

// Repeats every 23 characters, and no power of two is a multiple of 23, so a block misplaced by a
// buffer size shows up as a mismatch.
std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 23);
    return s;
}

struct Fixture
{
    // The default limit is the largest size_t, which leaves reads uncapped.
    explicit Fixture(std::string input = std::string(), std::size_t maxRead = static_cast<std::size_t>(-1))
        : inner(new ScriptedHandle(std::move(input), maxRead)), handle(inner)
    {
    }
    // Must stay declared before handle, which is initialized from it. The handle keeps the object
    // alive; this pointer only looks at it.
    ScriptedHandle* inner;
    RefCntPtr<ISeqFileHandle> handle;
};

// Makes a single read call and trims to the count returned, so short reads stay visible to the
// caller.
std::string readSome(ISeqFileHandle& h, std::size_t n)
{
    std::string s(n, '\0');
    s.resize(h.read(s.data(), n));
    return s;
}

} // namespace

TEST(IOBufferTest, ReadServesWhatOneInnerReadGave)
{
    Fixture f("abcdefghij", 3);
    IOBuffer<256> buf(f.handle);
    // The device is asked for the full 256 bytes but gives 3. The buffer returns those at once
    // instead of looping until 10 are there.
    EXPECT_EQ(readSome(buf, 10), "abc");
    EXPECT_THAT(f.inner->calls, ElementsAre("read 256 -> 3"));
    EXPECT_EQ(readSome(buf, 2), "de");
    // "def" arrived in one device call and "de" was taken, so the "f" is served alone, still with
    // two calls in all.
    EXPECT_EQ(readSome(buf, 10), "f");
    EXPECT_EQ(f.inner->calls.size(), 2u);
    EXPECT_EQ(readSome(buf, 10), "ghi");
    EXPECT_EQ(readSome(buf, 10), "j");
    EXPECT_EQ(readSome(buf, 10), "");
    EXPECT_FALSE(buf.canRead());
}

TEST(IOBufferTest, LargeWriteFillsTheBufferThenFlushesFirst)
{
    Fixture f;
    IOBuffer<4096> buf(f.handle);
    const std::string data = pattern(5000);
    // Only what fits is taken, and filling the buffer to the brim does not write it out yet.
    EXPECT_EQ(buf.write(data.data(), 5000), 4096u);
    EXPECT_TRUE(f.inner->calls.empty());
    // No room is left, so the full 4096 bytes go to the device first and these 904 start a new
    // fill.
    EXPECT_EQ(buf.write(data.data() + 4096, 904), 904u);
    EXPECT_THAT(f.inner->calls, ElementsAre("write 4096 -> 4096"));
    buf.flush();
    EXPECT_EQ(f.inner->written, data);
    EXPECT_THAT(f.inner->calls, ElementsAre("write 4096 -> 4096", "write 904 -> 904"));
}

TEST(IOBufferTest, RefillWritesPendingOutputFirst)
{
    Fixture f("reply", 2);
    IOBuffer<64> buf(f.handle);
    buf.write("prompt", 6);
    EXPECT_EQ(readSome(buf, 1), "r");
    EXPECT_THAT(f.inner->calls, ElementsAre("write 6 -> 6", "read 64 -> 2"));
    // Unread input is served without a device call; the new output stays pending until the next refill.
    buf.write("?", 1);
    EXPECT_EQ(readSome(buf, 10), "e");
    EXPECT_EQ(f.inner->calls.size(), 2u);
    // The input has run out, so this read refills, and the pending "?" goes out before the device
    // is read.
    EXPECT_EQ(readSome(buf, 10), "pl");
    EXPECT_THAT(f.inner->calls, ElementsAre("write 6 -> 6", "read 64 -> 2", "write 1 -> 1", "read 64 -> 2"));
    EXPECT_EQ(f.inner->written, "prompt?");
}

TEST(IOBufferTest, LinkedBufferIsFlushedBeforeARefill)
{
    Fixture in("typed"), err;
    std::vector<std::string> log;
    // One log for both handles records the order between them, which two separate logs could not
    // show.
    in.inner->sharedLog = err.inner->sharedLog = &log;
    in.inner->name = "in";
    err.inner->name = "err";
    IOBuffer<256> input(in.handle);
    IOBuffer<256> error(err.handle);
    input.setFlushTarget(&error);
    error.write("warning", 7);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(readSome(input, 10), "typed");
    EXPECT_THAT(log, ElementsAre("err: write 7 -> 7", "in: read 256 -> 5"));
    // Every refill flushes the target first.
    error.write("again", 5);
    log.clear();
    EXPECT_EQ(readSome(input, 10), "");
    EXPECT_THAT(log, ElementsAre("err: write 5 -> 5", "in: read 256 -> 0"));
    // error is declared later and so is destroyed first; unlinking it keeps input from holding a
    // pointer to a dead buffer.
    input.setFlushTarget(nullptr);
}

TEST(IOBufferTest, PeekLeavesBytesUnread)
{
    Fixture f("x", 1);
    IOBuffer<256> buf(f.handle);
    char two[2];
    // One byte is available per device read, so peek returns 1 of the 2 asked for and does not try
    // again.
    EXPECT_EQ(buf.peek(two, 2), 1u);
    EXPECT_EQ(two[0], 'x');
    EXPECT_EQ(readSome(buf, 5), "x");

    Fixture g("12345");
    IOBuffer<256> five(g.handle);
    // With no destination, peek fills the buffer and returns how many bytes wait unread; once they
    // are consumed and the input has ended it gives 0.
    EXPECT_EQ(five.peek(nullptr, 0), 5u);
    EXPECT_EQ(readSome(five, 5), "12345");
    EXPECT_EQ(five.peek(nullptr, 0), 0u);
    EXPECT_FALSE(five.dataReady());
}

TEST(IOBufferTest, WriteAfterPeekRefillKeepsUnreadInput)
{
    // Each lookAhead fills the buffer by another route without consuming anything.
    struct Case
    {
        const char* name;
        void (*lookAhead)(IOBuffer<16>&);
    };
    const Case cases[] = {
        {"peek",
         [](IOBuffer<16>& b)
         {
             char c;
             b.peek(&c, 1);
         }},
        {"canRead", [](IOBuffer<16>& b) { b.canRead(); }},
        {"peek0", [](IOBuffer<16>& b) { b.peek(nullptr, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string input : {"abcdefghijklmnop", "ab"})
        { // a full buffer and a short one
            Fixture f(input);
            IOBuffer<16> buf(f.handle);
            c.lookAhead(buf);
            // With 16 unread bytes in a 16-byte buffer there is no spare room, yet the write must
            // be taken whole and must not overwrite the input that the next read expects.
            EXPECT_EQ(buf.write("xy", 2), 2u);
            EXPECT_EQ(readSome(buf, 2), "ab");
            buf.flush();
            EXPECT_EQ(f.inner->written, "xy");
        }
    }
}

TEST(IOBufferTest, InterleavedTrafficKeepsBothDirectionsInOrder)
{
    // Reads, peeks and writes in a scripted mix must never lose, repeat or mix up bytes.
    const std::string input = pattern(3000);
    // At most 7 bytes per device read against a buffer of 32 makes short reads common.
    Fixture f(input, 7);
    std::string read, expectedOut;
    {
        // The block ends before the comparison of the output, because the destructor flushes what
        // is still pending.
        IOBuffer<32> buf(f.handle);
        std::uint32_t seed = 12345;
        // A linear congruential generator with a fixed start, so each run replays the same mix.
        // The upper bits are used because the low ones repeat after short periods.
        auto next = [&seed](std::uint32_t range)
        {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        for (int step = 0; step < 4000 && read.size() < input.size(); ++step)
        {
            // 40 bytes hold the largest write, 1 + 39; reads and peeks ask for at most 20.
            char tmp[40];
            switch (next(4))
            {
            case 0:
            {
                const std::size_t n = buf.read(tmp, 1 + next(20));
                read.append(tmp, n);
                break;
            }
            case 1:
            {
                const std::size_t n = buf.peek(tmp, 1 + next(20));
                ASSERT_EQ(std::string(tmp, n), input.substr(read.size(), n));
                break;
            }
            case 2:
            {
                const std::size_t want = 1 + next(40);
                // The letters continue from the count accepted so far, so bytes a short write
                // refused are produced again by the next one and the output stays one unbroken
                // sequence.
                for (std::size_t i = 0; i < want; ++i)
                    tmp[i] = static_cast<char>('A' + (expectedOut.size() + i) % 26);
                const std::size_t n = buf.write(tmp, want);
                expectedOut.append(tmp, n);
                break;
            }
            default:
                buf.canRead();
            }
        }
    }
    EXPECT_EQ(read, input.substr(0, read.size()));
    // Guards against a run that passes while hardly moving any data, since the step limit may end
    // it before the input does.
    EXPECT_GT(read.size(), 1000u);
    EXPECT_EQ(f.inner->written, expectedOut);
}

TEST(IOBufferTest, FlushIntoAHandleThatTakesNothingRaises)
{
    Fixture f;
    // The first device write takes 2 bytes and the next takes none. flush goes on after a short
    // write and raises only when nothing is taken.
    f.inner->accepts = {2, 0};
    IOBuffer<64> buf(f.handle);
    buf.write("abcdef", 6);
    try
    {
        buf.flush();
        FAIL() << "no exception";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::IOBuffer<64>::flush");
    }
    EXPECT_EQ(f.inner->written, "ab");
    // The rest stays pending and goes out once the handle takes it again.
    buf.flush();
    EXPECT_EQ(f.inner->written, "abcdef");
}

TEST(IOBufferTest, DestructionFlushesAndReportsFailureUnlessUnwinding)
{
    Fixture ok;
    {
        IOBuffer<64> buf(ok.handle);
        buf.write("tail", 4);
    }
    EXPECT_EQ(ok.inner->written, "tail");

    Fixture refusing;
    refusing.inner->accepts = {0, 0};
    auto destroyWithPending = [&refusing]
    {
        IOBuffer<64> buf(refusing.handle);
        buf.write("lost", 4);
    };
    // The error leaves the destructor itself, so that destructor must not be noexcept, or the
    // program would terminate here.
    EXPECT_THROW(destroyWithPending(), WriteIteratorNoSpace);

    // Refusals are queued afresh so that the flush during unwinding fails as well.
    refusing.inner->accepts = {0, 0};
    auto unwindWithPending = [&refusing]
    {
        IOBuffer<64> buf(refusing.handle);
        buf.write("lost", 4);
        throw std::runtime_error("first");
    };
    // A second exception leaving a destructor during unwinding would call std::terminate, so the
    // flush failure is dropped and the first error arrives.
    EXPECT_THROW(unwindWithPending(), std::runtime_error);
}

TEST(CopyStreamTest, CopiesInPiecesUntilTheInputEnds)
{
    const std::string data = pattern(10000);
    Fixture in(data), out;
    std::vector<unsigned char> scratch(copyStreamChunk);
    EXPECT_EQ(copyStream(*out.handle, *in.handle, scratch.data()), 0);
    EXPECT_EQ(out.inner->written, data);
    // 4096 + 4096 + 1808 = 10000. The short third read does not end the copy; only the read that
    // returns 0 does.
    EXPECT_THAT(in.inner->calls,
                ElementsAre("read 4096 -> 4096", "read 4096 -> 4096", "read 4096 -> 1808", "read 4096 -> 0"));

    Fixture empty, untouched;
    EXPECT_EQ(copyStream(*untouched.handle, *empty.handle, scratch.data()), 0);
    // An empty input causes no call on the output at all, not even a write of zero bytes.
    EXPECT_TRUE(untouched.inner->calls.empty());
}

TEST(CopyStreamTest, ShortWriteRaisesAfterWhatWasTaken)
{
    Fixture in(pattern(100)), out;
    // 60 of the 100 bytes are taken, then none, so the copy raises with 40 left over and the first
    // 60 stay written.
    out.inner->accepts = {60, 0};
    std::vector<unsigned char> scratch(copyStreamChunk);
    try
    {
        copyStream(*out.handle, *in.handle, scratch.data());
        FAIL() << "no exception";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::SeqFileOutput::blockWrite");
    }
    EXPECT_EQ(out.inner->written, pattern(60));
}
