/*
 * Checks an in-memory file together with two sequential streams, a fixed output buffer and a
 * stream that joins an input to an output. The file has one position, shared by reads, peeks and
 * writes without an offset, while calls that take an offset leave it where it was. The tests lean
 * on this: they write through one form and inspect the result through the other. Further cases
 * cover growth, gaps, truncation, writes from the file's own bytes and offsets too large to hold.
 */
#include "framework/core/MemFile.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/OutOfMemoryException.h"
#include "framework/core/SeqBidirStream.h"
#include "framework/core/SeqOutputBuffer.h"

using namespace Corvane;

namespace
{

using File = MemFile<SmallAlloc<4096>>;

std::string readAt(File& f, std::uint64_t offset, std::size_t size)
{
    std::string out(size, '\0');
    // read returns how many bytes it delivered, so cutting the string to that count makes a short
    // read at the end of the file visible.
    out.resize(f.read(out.data(), size, offset));
    return out;
}

std::string contents(File& f)
{
    return readAt(f, 0, static_cast<std::size_t>(f.size()));
}

} // namespace

TEST(MemFileTest, SequentialWriteThenRandomRead)
{
    File f;
    EXPECT_EQ(f.write("0123456789", 10), 10u);
    char buf[20];
    EXPECT_FALSE(f.canRead());
    // The sequential write left the position at 10, the end of the data, so a sequential read
    // finds nothing although reads by offset still see all ten bytes.
    EXPECT_EQ(f.read(buf, sizeof buf), 0u);
    EXPECT_EQ(readAt(f, 0, 20), "0123456789");
    EXPECT_EQ(readAt(f, 7, 20), "789");
    EXPECT_EQ(readAt(f, 10, 20), "");
    EXPECT_EQ(f.getPosition(), 10u);
    EXPECT_TRUE(f.canWrite());
    EXPECT_TRUE(f.dataReady());
}

TEST(MemFileTest, ReadPeekAndWriteShareThePosition)
{
    File f;
    f.write("abcdef", 6, 0);
    EXPECT_EQ(f.getPosition(), 0u);
    char buf[4] = {};
    // peek must not advance, so the read that follows starts again at "a". That read moves the
    // position to 4, where the write then replaces "ef" and adds one byte.
    EXPECT_EQ(f.peek(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(f.read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Overwrites in place and runs past the end.
    EXPECT_EQ(f.write("XYZ", 3), 3u);
    EXPECT_EQ(contents(f), "abcdXYZ");
    EXPECT_EQ(f.getPosition(), 7u);
}

TEST(MemFileTest, TruncationBelowThePosition)
{
    File f;
    f.write("0123456789", 10);
    // Shrinking leaves the position at 10, beyond the new size of 4. Reads must treat that as the
    // end, since 4 - 10 in unsigned arithmetic would give a huge count.
    f.setSize(4);
    EXPECT_EQ(f.size(), 4u);
    EXPECT_FALSE(f.canRead());
    char buf[4];
    EXPECT_EQ(f.read(buf, 4), 0u);
    EXPECT_EQ(f.peek(buf, 4), 0u);
    // The next write lands at the old position; the gap reads as zero.
    f.write("ab", 2);
    EXPECT_EQ(f.size(), 12u);
    // Bytes 4 to 9 held "456789" before the cut and must come back as zeros, not as the old
    // digits.
    EXPECT_EQ(contents(f), std::string("0123\0\0\0\0\0\0ab", 12));
}

TEST(MemFileTest, RandomWriteBeyondTheEndZeroFillsTheGap)
{
    File f;
    EXPECT_EQ(f.write("hi", 2, 100), 2u);
    EXPECT_EQ(f.size(), 102u);
    EXPECT_EQ(f.getPosition(), 0u);
    EXPECT_EQ(contents(f), std::string(100, '\0') + "hi");
    // Growing by setSize clears the new bytes too, here the eight from 102 to 109.
    f.setSize(110);
    EXPECT_EQ(readAt(f, 100, 20), std::string("hi") + std::string(8, '\0'));
}

TEST(MemFileTest, GrowthPastInlineStorageKeepsEveryByte)
{
    File f;
    std::string expected;
    for (int i = 0; i < 3000; ++i)
    {
        const char chunk[3] = {char('a' + i % 26), char('0' + i % 10), char(i)};
        f.write(chunk, 3);
        expected.append(chunk, 3);
    }
    ASSERT_EQ(f.size(), 9000u);
    EXPECT_EQ(contents(f), expected);
    // 4095 is the last offset within the first 4096 bytes. The chunk written for i = 1365 starts
    // exactly there, so it straddles that boundary.
    f.write("!", 1, 4095);
    expected[4095] = '!';
    EXPECT_EQ(contents(f), expected);
}

// A write whose source is the file's own bytes: overlapping copies, and growth that moves the bytes away.
TEST(MemFileTest, WriteFromItsOwnBytes)
{
    struct Case
    {
        std::size_t size, from, length, to;
    } cases[] = {
        {10, 0, 10, 10},       // onto the end, inline
        {10, 0, 10, 4},        // overlaps and runs past the end
        {10, 3, 5, 1},         // overlaps inside
        {5000, 0, 5000, 5000}, // onto the end of a heap block that must grow
        {5000, 100, 3000, 4500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size * 1000 + c.to);
        std::string expected;
        for (std::size_t i = 0; i < c.size; ++i)
            expected += char('a' + i % 26 + (i / 26) % 7);
        File f;
        f.write(expected.data(), expected.size());
        // The source points into the file's own storage, which may move when the write makes it
        // grow.
        f.write(f.getData() + c.from, c.length, c.to);
        // The expected result takes its copy of the source before anything changes. For size 10
        // written at 4, that gives "abcd" followed by all ten original letters.
        const std::string source = expected.substr(c.from, c.length);
        if (expected.size() < c.to + c.length)
            expected.resize(c.to + c.length);
        expected.replace(c.to, c.length, source);
        EXPECT_TRUE(contents(f) == expected);
    }
}

TEST(MemFileTest, OffsetsThatCannotBeHeldRaiseAndChangeNothing)
{
    File f;
    f.write("abc", 3);
    // Adding the two bytes to the first two offsets wraps around to 1 and 0, which would pass for
    // a tiny file. The third does not wrap but is far too large to allocate.
    const std::uint64_t huge[] = {~std::uint64_t(0), ~std::uint64_t(0) - 1, std::uint64_t(1) << 63};
    for (std::uint64_t offset : huge)
    {
        SCOPED_TRACE(offset);
        EXPECT_THROW(f.write("xy", 2, offset), OutOfMemoryException);
        EXPECT_THROW(f.setSize(offset), OutOfMemoryException);
    }
    EXPECT_EQ(contents(f), "abc");
    EXPECT_EQ(f.getPosition(), 3u);
}

TEST(MemFileTest, ReachableAsRandomAccessFromTheSequentialHandle)
{
    RefCntPtr<ISeqFileHandle> handle(new File);
    handle->write("data", 4);
    // A plain pointer to the same file object, which handle keeps alive.
    IRndFileHandle* rnd = handle->findIfc<IRndFileHandle>();
    ASSERT_NE(rnd, nullptr);
    EXPECT_EQ(rnd->size(), 4u);
}

TEST(SeqOutputBufferTest, AcceptsWhatFitsThenNothing)
{
    char area[8] = {};
    SeqOutputBuffer out(area, sizeof area);
    EXPECT_EQ(out.write("abcde", 5), 5u);
    // Three bytes are left after the first five, so the write is cut short and reports 3. Once
    // full, it reports 0 without raising, and callers must check the count.
    EXPECT_EQ(out.write("fghij", 5), 3u);
    EXPECT_EQ(out.write("klmno", 5), 0u);
    EXPECT_EQ(out.getWritten(), 8u);
    EXPECT_EQ(std::string(area, 8), "abcdefgh");
    EXPECT_TRUE(out.canWrite());
    EXPECT_FALSE(out.canRead());
    char buf[4];
    EXPECT_EQ(out.read(buf, 4), 0u);
    EXPECT_EQ(out.peek(buf, 4), 0u);
    EXPECT_FALSE(out.dataReady());
}

TEST(SeqBidirStreamTest, ReadsFromInputWritesToOutput)
{
    auto* file = new File;
    // Written by offset so that the position stays at 0. A sequential write would leave it at the
    // end, and joined would have nothing to read.
    file->write("in", 2, 0);
    char area[8] = {};
    auto* out = new SeqOutputBuffer(area, sizeof area);
    // This reference keeps the buffer alive for the checks made through the raw pointer out.
    RefCntPtr<ISeqFileHandle> keepOut(out);
    RefCntPtr<ISeqFileHandle> joined(new SeqBidirStream(RefCntPtr<ISeqFileHandle>(file), keepOut));
    EXPECT_TRUE(joined->canRead());
    EXPECT_TRUE(joined->dataReady());
    char buf[4] = {};
    EXPECT_EQ(joined->peek(buf, 4), 2u);
    EXPECT_EQ(joined->read(buf, 4), 2u);
    EXPECT_EQ(std::string(buf, 2), "in");
    EXPECT_FALSE(joined->canRead());
    EXPECT_TRUE(joined->canWrite());
    EXPECT_EQ(joined->write("out", 3), 3u);
    joined->flush();
    EXPECT_EQ(out->getWritten(), 3u);
    EXPECT_EQ(std::string(area, 3), "out");
    // The input file keeps its size, so the bytes written through joined went to the output alone.
    EXPECT_EQ(file->size(), 2u);
}
