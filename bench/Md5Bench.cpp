// MD5 throughput over an in-memory buffer; prints MB/s. Size in MB as argument (default 500).
#include "bench/BenchTimer.h"
#include "framework/platform/Md5.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Fills a buffer, runs it through one init, update and final sequence, and prints the speed with
// the digest in hex. The buffer is filled before the clock starts, so generating the data is not
// counted.
int wmain(int argc, wchar_t** argv)
{
    const size_t megabytes = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 500;
    std::vector<unsigned char> data(megabytes << 20);
    // Only the low 20 bits of i are used, so the contents repeat every 1 MB and are the same on
    // each run.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>((i & 0xFFFFF) * 2654435761u >> 13);

    const double start = BenchTimer::now();
    Corvane::Md5Context context;
    Corvane::md5Init(context);
    Corvane::md5Update(context, data.data(), data.size());
    unsigned char digest[16];
    Corvane::md5Final(context, digest);
    const double seconds = BenchTimer::now() - start;
    std::printf("md5 %zu MB: %.3f s, %.1f MB/s, %s\n", megabytes, seconds, double(megabytes) / seconds,
                Corvane::md5DigestToHex(digest).c_str());
    return 0;
}
