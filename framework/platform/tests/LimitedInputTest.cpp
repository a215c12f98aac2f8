// A source that never ends is stopped: past a byte limit, or when a window of time spent waiting for it
// brings fewer bytes than the rate floor asks. A clock of the test's own stands for the time: each read of
// the source takes a given time on it, and the reader's own time passes between reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/Exception.h"
#include "framework/platform/LimitedInput.h"

using namespace Corvane;

namespace
{

std::uint64_t now = 0;

std::uint64_t testClock()
{
    return now;
}

// Gives `piece` bytes a read (then 0 after `total`), each read taking `readMs` of the clock.
class PacedSource : public ISeqFileHandle
{
public:
    PacedSource(std::uint64_t totalBytes, std::size_t pieceBytes, std::uint64_t readMs)
        : left(totalBytes), piece(pieceBytes), ms(readMs)
    {
    }
    std::size_t read(void* buffer, std::size_t size) override
    {
        now += ms;
        std::size_t n = size < piece ? size : piece;
        if (n > left)
            n = static_cast<std::size_t>(left);
        std::memset(buffer, ' ', n);
        left -= n;
        return n;
    }
    std::size_t write(const void*, std::size_t) override { return 0; }
    std::size_t peek(void*, std::size_t) override { return 0; }
    bool canRead() override { return left != 0; }
    bool canWrite() override { return false; }
    void flush() override {}
    bool dataReady() override { return false; }

private:
    std::uint64_t left;
    std::size_t piece;
    std::uint64_t ms;
};

std::string narrow(const String& text)
{
    const auto utf8 = text.getUtf8();
    return std::string(utf8.getData() ? utf8.getData() : "", utf8.getLength());
}

TEST(LimitedInputTest, SourcesOutsideTheLimitsStopNamingTheSource)
{
    struct Case
    {
        const char* name;
        std::uint64_t total;
        std::size_t piece;
        std::uint64_t readMs;
        std::uint64_t readerMs; // the reader's own time after each read
        LimitedInput::Limits limits;
        std::uint64_t readBefore; // bytes read before the error (all of them when none)
        const char* error;        // null: read to its end
    };
    const Case cases[] = {
        {"within every limit", 100000, 4096, 1, 0, {100000, 1024, 1000}, 100000, nullptr},
        {"one byte past the limit",
         100001,
         4096,
         1,
         0,
         {100000, 0, 0},
         98304,
         "Stopped reading 'src': it sent more than 100000 bytes"},
        {"a source without end",
         UINT64_MAX,
         4096,
         0,
         0,
         {1 << 20, 0, 0},
         1 << 20,
         "Stopped reading 'src': it sent more than 1048576 bytes"},
        {"a trickle below the floor",
         100000,
         10,
         200,
         0,
         {UINT64_MAX, 100, 1000},
         40,
         "Stopped reading 'src': it sent 50 bytes in 1 s, less than 100 bytes a second"},
        {"one read that waits past the window",
         100000,
         10,
         5000,
         0,
         {UINT64_MAX, 100, 1000},
         0,
         "Stopped reading 'src': it sent 10 bytes in 5 s, less than 100 bytes a second"},
        {"a slow source above the floor", 3000, 30, 200, 0, {UINT64_MAX, 100, 1000}, 3000, nullptr},
        {"a slow reader of a fast source", 100000, 4096, 1, 60000, {UINT64_MAX, 1024, 1000}, 100000, nullptr},
        {"a slow source that ends within a window", 50, 10, 150, 0, {UINT64_MAX, 100, 1000}, 50, nullptr},
        {"no floor set", 1000, 1, 1000, 0, {UINT64_MAX, 0, 1000}, 1000, nullptr},
    };
    for (const Case& c : cases)
    {
        now = 1000;
        LimitedInput input(RefCntPtr<ISeqFileHandle>(new PacedSource(c.total, c.piece, c.readMs)),
                           String(L"src"), c.limits, &testClock);
        std::uint64_t read = 0;
        std::string error;
        try
        {
            char block[4096];
            for (;;)
            {
                const std::size_t got = input.read(block, sizeof block);
                if (got == 0)
                    break;
                read += got;
                now += c.readerMs;
            }
        }
        catch (const Exception& e)
        {
            error = narrow(e.getMessage());
        }
        EXPECT_EQ(error, c.error ? c.error : "") << c.name;
        EXPECT_EQ(read, c.readBefore) << c.name;
    }
}

} // namespace
