// Byte iterators over sequential streams and writeFully, against scripted fake handles.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/core/NoMoreObjects.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/SeqFileOutput.h"

using namespace Corvane;

namespace
{

// Reads from a fixed text; each write accepts the next scripted amount (0 once the script is used up).
class FakeHandle : public ISeqFileHandle
{
public:
    FakeHandle(std::string in, std::deque<std::size_t> accepts, bool writable = true)
        : input(std::move(in)), script(std::move(accepts)), writable(writable)
    {
    }
    std::size_t read(void* buffer, std::size_t size) override
    {
        // pos never passes the end of input, so the subtraction cannot wrap; once everything is
        // read, n is 0, which the callers take as the end.
        const std::size_t n = std::min(size, input.size() - pos);
        input.copy(static_cast<char*>(buffer), n, pos);
        pos += n;
        return n;
    }
    std::size_t write(const void* buffer, std::size_t size) override
    {
        // Refused calls count too, so a test can see how many attempts a writing loop made before
        // it gave up.
        ++writeCalls;
        std::size_t n = 0;
        if (!script.empty())
        {
            n = std::min(size, script.front());
            script.pop_front();
        }
        written.append(static_cast<const char*>(buffer), n);
        return n;
    }
    std::size_t peek(void* buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, input.size() - pos);
        input.copy(static_cast<char*>(buffer), n, pos);
        return n;
    }
    bool canRead() override { return pos < input.size(); }
    bool canWrite() override { return writable; }
    void flush() override { ++flushes; }
    bool dataReady() override { return false; }

    std::string input;
    std::size_t pos = 0;
    std::deque<std::size_t> script;
    bool writable;
    std::string written;
    int writeCalls = 0;
    int flushes = 0;
};

TEST(SeqFileOutputTest, BlockWriteRaisesAfterWhatTheHandleTook)
{
    const unsigned char data[] = "0123456789";
    // Of 10 bytes the handle takes 4, then 4, then 0 of the last 2. Eight bytes are therefore
    // already written when blockWrite raises, and they stay written.
    FakeHandle* h = new FakeHandle("", {4, 4, 0});
    // Declared outside the try block, so the handle is still held when its written text is checked
    // after the exception.
    SeqFileOutput out(h);
    try
    {
        out.blockWrite(data, 10);
        FAIL() << "no exception";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_TRUE(e.getType() == typeid(unsigned char));
        EXPECT_STREQ(e.getLocation().function, "Corvane::SeqFileOutput::blockWrite");
    }
    EXPECT_EQ(h->written, "01234567");

    FakeHandle* h2 = new FakeHandle("", {4, 4, 0});
    // writeFully gets a plain reference, so this pointer is what holds the handle for the calls
    // below.
    RefCntPtr<ISeqFileHandle> keep(h2);
    EXPECT_EQ(writeFully(data, *h2, 10), 8u);
    // The third call is the one that returned 0; writeFully stops there instead of trying again.
    EXPECT_EQ(h2->writeCalls, 3);
    EXPECT_EQ(writeFully(data, *h2, 0), 0u);

    FakeHandle* h3 = new FakeHandle("", {4, 4, 0});
    SeqFileOutput out3(h3);
    // With false as the last argument the same shortage gives the short count, 8, instead of an
    // exception.
    EXPECT_EQ(out3.blockWrite(data, 10, false), 8u);
}

TEST(SeqFileOutputTest, SingleBytesFlushAndCopy)
{
    // One entry per single-byte write: 'a' is taken, 'b' is refused.
    FakeHandle* h = new FakeHandle("", {1, 0});
    SeqFileOutput out(h);
    out.write('a');
    try
    {
        out.write('b');
        FAIL() << "no exception";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::SeqFileOutput::write");
    }
    out.flush();
    EXPECT_EQ(h->flushes, 1);
    EXPECT_EQ(h->written, "a");

    // copyFrom: nothing when the handle cannot write; else every byte of the source.
    FakeHandle* src = new FakeHandle("xyz", {});
    // Both copies below read from this one source. The first must not consume anything, or the
    // second could not deliver all 3 bytes.
    SeqFileInput in(src);
    SeqFileOutput closed(new FakeHandle("", {}, false));
    EXPECT_EQ(closed.copyFrom(in), 0u);
    // Each entry lets one byte through, and after the third the handle accepts nothing more, so
    // the script is just long enough for "xyz".
    FakeHandle* sink = new FakeHandle("", {1, 1, 1});
    SeqFileOutput open(sink);
    EXPECT_EQ(open.copyFrom(in), 3u);
    EXPECT_EQ(sink->written, "xyz");
}

TEST(SeqFileInputTest, PeekGetNextAndEnd)
{
    FakeHandle* h = new FakeHandle("AB", {});
    SeqFileInput in(h);
    // One holder reads as 0x80000001: the low bits count the holders, and the high bit is set from
    // the start.
    EXPECT_EQ(h->getRefCounter(), 0x80000001u);
    // peek leaves the position alone, so the getNext after it returns the same 'A'.
    EXPECT_EQ(in.peek(), 'A');
    EXPECT_EQ(in.getNext(), 'A');
    EXPECT_EQ(in.getNext(), 'B');
    EXPECT_FALSE(in.hasItems());
    try
    {
        in.getNext();
        FAIL() << "no exception";
    }
    catch (const IteratorNoMoreItems& e)
    {
        EXPECT_TRUE(e.getType() == typeid(unsigned char));
        EXPECT_STREQ(e.getLocation().function, "Corvane::SeqFileInput::getNext");
    }
    try
    {
        in.peek();
        FAIL() << "no exception";
    }
    catch (const IteratorNoMoreItems& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::SeqFileInput::peek");
    }
}

TEST(SeqFileInputTest, CopiesReadOneStream)
{
    FakeHandle* h = new FakeHandle("abcd", {});
    SeqFileInput first(h);
    // The copy shares the handle, and the read position lives in the handle. Bytes taken through
    // either iterator are gone for the other, so the mixed calls below still give "abcd" in order.
    // An iterator that read ahead into a buffer of its own would break this.
    SeqFileInput second(first);
    EXPECT_EQ(h->getRefCounter(), 0x80000002u);
    std::string got;
    got += static_cast<char>(first.getNext());
    got += static_cast<char>(second.getNext());
    got += static_cast<char>(second.getNext());
    got += static_cast<char>(first.getNext());
    EXPECT_EQ(got, "abcd");
    unsigned char buffer[4];
    // At the end of the stream, false makes blockRead report 0 bytes instead of raising.
    EXPECT_EQ(first.blockRead(buffer, 4, false), 0u);
}

} // namespace
