// 100 MB written to a file through BufferedOutput (in 64 KB blocks, and in 80-byte lines), against one
// WriteFile call per 64 KB in the same run. Prints the times and the ratios.
#include <cstdio>
#include <vector>

#include <windows.h>

#include "bench/BenchTimer.h"
#include "framework/core/BufferedOutput.h"

using namespace Corvane;

namespace
{

// Measures what BufferedOutput costs over plain WriteFile calls when the same 100 MB goes to a
// temporary file. best runs a writer several times, each on a newly emptied file, and keeps the
// shortest time. The direct writer calls WriteFile itself, while the two buffered writers send
// their data through BufferedOutput into FileStream, which passes it on to the same kind of
// handle. The direct time is the base of both printed ratios.
const int rounds = 5;
const std::size_t total = std::size_t{100} * 1024 * 1024;
// Divides total exactly: 1600 chunks make 100 MB, so the loops that step by chunk write neither
// more nor less.
const std::size_t chunk = std::size_t{64} * 1024;
const wchar_t* const fileName = L"bench_buffered_output.tmp";

template <class Fn> double best(Fn fn)
{
    double b = 1e9;
    for (int r = 0; r < rounds; ++r)
    {
        // CREATE_ALWAYS empties a file left by the round before, so each round starts from length
        // zero.
        HANDLE h =
            CreateFileW(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
        {
            std::printf("cannot create the file\n");
            ExitProcess(1);
        }
        const double t0 = BenchTimer::now();
        // The buffered writers keep their BufferedOutput local to fn, so its destructor runs
        // inside the timed span and while h is still open. Opening and closing the handle stay
        // outside the span.
        fn(h);
        const double t = BenchTimer::now() - t0;
        CloseHandle(h);
        if (t < b)
            b = t;
    }
    return b;
}

// The smallest file stream: WriteFile per call, nothing to read.
class FileStream : public ISeqFileHandle
{
public:
    // Borrows the handle: best opens and closes it, so the stream must not be used after fn
    // returns.
    explicit FileStream(HANDLE h) : h(h) {}
    std::size_t read(void*, std::size_t) override { return 0; }
    std::size_t write(const void* buffer, std::size_t size) override
    {
        DWORD done = 0;
        // A failed call is reported as 0 bytes written; otherwise the count that WriteFile gives
        // back is returned, even if it is short. The cast requires size to fit in 32 bits.
        if (!WriteFile(h, buffer, static_cast<DWORD>(size), &done, nullptr))
            return 0;
        return done;
    }
    std::size_t peek(void*, std::size_t) override { return 0; }
    bool canRead() override { return false; }
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override { return false; }

private:
    HANDLE h;
};

} // namespace

int wmain()
{
    std::vector<unsigned char> data(chunk);
    for (std::size_t i = 0; i < chunk; ++i)
        data[i] = static_cast<unsigned char>('a' + i % 26);

    const double direct = best(
        [&](HANDLE h)
        {
            for (std::size_t done = 0; done < total; done += chunk)
            {
                DWORD n = 0;
                WriteFile(h, data.data(), static_cast<DWORD>(chunk), &n, nullptr);
            }
        });
    const double blocks = best(
        [&](HANDLE h)
        {
            BufferedOutput out(RefCntPtr<ISeqFileHandle>(new FileStream(h)));
            for (std::size_t done = 0; done < total; done += chunk)
                out.getOutput().blockWrite(data.data(), chunk);
        });
    const double lines = best(
        [&](HANDLE h)
        {
            BufferedOutput out(RefCntPtr<ISeqFileHandle>(new FileStream(h)));
            // 80 divides the total exactly, giving 1,310,720 small calls for the same number of
            // bytes as the other two writers. Each call sends the first 80 bytes of data.
            for (std::size_t done = 0; done < total; done += 80)
                out.getOutput().blockWrite(data.data(), 80);
        });
    DeleteFileW(fileName);

    std::printf("WriteFile per 64 KB:            %8.1f ms\n", direct * 1000);
    std::printf("BufferedOutput, 64 KB blocks:   %8.1f ms  ratio %.2f\n", blocks * 1000, blocks / direct);
    std::printf("BufferedOutput, 80-byte lines:  %8.1f ms  ratio %.2f\n", lines * 1000, lines / direct);
    return 0;
}
