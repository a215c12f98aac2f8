// Downloads one URL through the file service's HTTP stream several times and prints the best time.
// usage: bench_HttpDownloadBench <url> [rounds] [read size] [time-out ms]; bench/http_download.py runs it
// against a local server beside curl. With a time-out (the installer sets 60000) each read waits only for the
// next bytes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <windows.h>

#include "bench/BenchTimer.h"
#include "framework/core/Exception.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: bench_HttpDownloadBench <url> [rounds] [read size] [time-out ms]\n");
        return 2;
    }
    const int rounds = argc > 2 ? _wtoi(argv[2]) : 3;
    const std::size_t readSize = argc > 3 ? static_cast<std::size_t>(_wtoi(argv[3])) : 65536;
    if (argc > 4)
        for (const bool secure : {false, true})
            getFileService().getHttpDefaults(secure).timeout = _wtoi(argv[4]);
    std::vector<unsigned char> buffer(readSize);
    double best = 1e30;
    unsigned long long bytes = 0;
    try
    {
        for (int round = 0; round < rounds; ++round)
        {
            const double start = BenchTimer::now();
            RefCntPtr<ISeqFileHandle> stream = getFileService().openSeqFile(argv[1], 1, 0);
            bytes = 0;
            while (std::size_t n = stream->read(buffer.data(), buffer.size()))
                bytes += n;
            stream.release();
            const double took = BenchTimer::now() - start;
            if (took < best)
                best = took;
        }
    }
    catch (const Exception& error)
    {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
    std::printf("%llu bytes, best %.3f s, %.1f MB/s\n", bytes, best,
                static_cast<double>(bytes) / 1048576.0 / best);
    return 0;
}
