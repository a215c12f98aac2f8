// A 200 MB file copied through the file service's copy, against CopyFileW in the same run, alternating,
// best of several rounds. Prints the times and the ratio.
#include <cstdio>
#include <vector>

#include <windows.h>

#include "bench/BenchTimer.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

// Compares the file service's copy with CopyFileW on one generated 200 MB source file. The source
// is written once, then each round copies it both ways, one after the other, so that a change in
// the machine's load touches both. The shortest time of each is kept, and both files are deleted
// before the result is printed.
const int rounds = 5;
const std::size_t total = std::size_t{200} * 1024 * 1024;
const wchar_t* const sourceName = L"bench_file_copy_source.tmp";
const wchar_t* const targetName = L"bench_file_copy_target.tmp";

void makeSource()
{
    HANDLE h =
        CreateFileW(sourceName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<unsigned char> block(1 << 20);
    // The i * 7 part repeats every 256 bytes, and the shifted part adds one after every 2048, so
    // neighbouring 2048-byte stretches differ. The whole 1 MB block is then written 200 times.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7 + (i >> 11));
    for (std::size_t written = 0; written < total; written += block.size())
    {
        DWORD put = 0;
        WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &put, nullptr);
    }
    CloseHandle(h);
}

} // namespace

int wmain()
{
    makeSource();
    double service = 1e9, system = 1e9;
    for (int r = 0; r < rounds; ++r)
    {
        // Removing the target before each of the two copies, outside the timed span, lets both
        // create a new file instead of one of them replacing the other's result.
        DeleteFileW(targetName);
        double start = BenchTimer::now();
        getFileService().copy(sourceName, targetName, true);
        const double a = BenchTimer::now() - start;
        DeleteFileW(targetName);
        start = BenchTimer::now();
        if (!CopyFileW(sourceName, targetName, FALSE))
        {
            std::printf("CopyFileW failed: %lu\n", GetLastError());
            return 1;
        }
        const double b = BenchTimer::now() - start;
        // Both minimums start at 1e9 seconds, so the first round always replaces them.
        if (a < service)
            service = a;
        if (b < system)
            system = b;
    }
    DeleteFileW(targetName);
    DeleteFileW(sourceName);
    std::printf("copy of %zu MB, best of %d: file service %.1f ms, CopyFileW %.1f ms, ratio %.2f\n",
                total >> 20, rounds, service * 1000, system * 1000, service / system);
    return 0;
}
