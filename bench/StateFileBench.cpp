// Load and save speed of a repository index of 10,000 packages (about 10 MB) through the package map
// routines, against one ReadFile of the same bytes and a token-only pass of Reader_t over them. Run by
// hand under Wine.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bench/BenchTimer.h"
#include "bench/NumberedText.h"
#include "bench/RawFile.h"
#include "framework/core/IOBuffer.h"
#include "setup/packages/StateFile.h"

using namespace Corvane;
using namespace TrmSetup;

namespace
{

// Builds an index of 10,000 packages in memory once, then in three rounds saves it, reads the file
// back raw, loads it through loadIndex, and finally only skips over its tokens. The save comes
// first in each round because the three reads that follow use the file it wrote. Each step keeps
// its best time, and all the rates are worked out from the byte count of the raw read. This sink
// counts the records that loadIndex refuses, and that count goes into the exit code, so a fast but
// incomplete load does not pass as a result.
struct NoErrors : IRecordErrorSink
{
    int count = 0;
    void recordRefused(const PackageID_t&, const Exception&) override { ++count; }
};

// Fills the map from the index alone, with no random draw, so every run measures the same content.
// The number in the package name keeps the ids distinct although the versions repeat after 100
// packages; wmain relies on this when it compares the loaded count with the number made.
void makeIndex(PackageMap_t& map, int count)
{
    for (int i = 0; i < count; ++i)
    {
        PackageID_t id(numberedText("package-name-", i), numberedText("1.2.", i % 100, ".20240101"));
        PackageRecord_t r;
        r.installer = String(L"1.2.0");
        // The remainder keeps the dependency numbers below count: with 10,000 packages, number
        // 9990 gets 9990, 9997, 4 and 11.
        for (int d = 0; d < 4; ++d)
            r.depends.add(
                PackageReference_t::parse(numberedText("dependency-", (i + d * 7) % count, " (>= 1.0.3)")));
        r.conflicts.add(PackageReference_t::parse(numberedText("old-conflicting-", i, " (< 0.9)")));
        r.replaces.add(PackageReference_t::parse(numberedText("replaced-package-", i)));
        r.implements.add(PackageReference_t::parse(numberedText("virtual-feature-", i % 50)));
        r.script(ScriptKind::install) = String(L"install-setup-script.cmd");
        r.script(ScriptKind::uninstall) = String(L"uninstall-remove-script.cmd");
        r.script(ScriptKind::postInstall) = String(L"post-install.cmd");
        r.script(ScriptKind::preUninstall) = String(L"pre-uninstall.cmd");
        r.script(ScriptKind::reconfigure) = String(L"reconfigure.cmd");
        // The quotes inside the value make the save and the load handle quote characters within a
        // text, not just around it.
        r.appName = numberedText("Application \"Display\" Name ", i);
        r.md5 = String(L"0123456789abcdef0123456789abcdef");
        r.source = String(L"https://packages.example.invalid/repository/stable/main");
        r.size = 100000u + static_cast<std::uint64_t>(i) * 37u;
        r.isLib = i % 3 == 0;
        r.location = numberedText("package-name-", i, "-1.2.0.zip");
        for (int d = 0; d < 2; ++d)
            r.downloads.add(
                PackageDownloadRef_t{numberedText("https://downloads.example.invalid/extra/file-", i, ".bin"),
                                     numberedText("extra-file-", i, ".bin"), std::uint64_t{4096} * (d + 1u),
                                     String(L"fedcba9876543210fedcba9876543210")});
        r.updateMode = i % 4;
        map.insert(id, r);
    }
}

// Opening the file and releasing the objects fall within the measured save time. The locals are
// destroyed in reverse order, the writer first, so the buffer and the file outlive what was built
// on them.
void save(const wchar_t* path, const PackageMap_t& map)
{
    RefCntPtr<ISeqFileHandle> file(new RawFile(path, true));
    RefCntPtr<ISeqFileHandle> buffered(new IOBuffer<4096>(file));
    Writer_t w(buffered);
    saveIndex(w, map);
    w.flush();
}

} // namespace

int wmain()
{
    const wchar_t* path = L"bench-index.inf";
    const int records = 10000;
    PackageMap_t source;
    makeIndex(source, records);

    // Starting values in seconds, far above any real round, so the first round replaces them.
    double bestRaw = 1e9, bestTokens = 1e9, bestLoad = 1e9, bestSave = 1e9;
    std::size_t bytes = 0;
    unsigned loaded = 0;
    int refused = 0;
    for (int round = 0; round < 3; ++round)
    {
        const double t0 = BenchTimer::now();
        save(path, source);
        const double t1 = BenchTimer::now();
        {
            HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            DWORD size = GetFileSize(h, nullptr);
            char* all = new char[size];
            DWORD got = 0;
            ReadFile(h, all, size, &got, nullptr);
            CloseHandle(h);
            std::size_t quotes = 0;
            for (DWORD i = 0; i < got; ++i)
                quotes += all[i] == '"';
            delete[] all;
            // Using the quote count here keeps the counting loop from being optimized away; it
            // adds one byte only if no quote was found.
            bytes = got + (quotes == 0);
        }
        const double t2 = BenchTimer::now();
        {
            RefCntPtr<ISeqFileHandle> file(new RawFile(path, false));
            RefCntPtr<ISeqFileHandle> buffered(new IOBuffer<4096>(file));
            Reader_t reader(buffered);
            // A new map each round makes every load start empty. It is destroyed before t3 is
            // taken, so freeing the records counts towards the load time.
            PackageMap_t map;
            NoErrors errors;
            loadIndex(reader, map, errors);
            loaded = map.getCount();
            refused = errors.count;
        }
        const double t3 = BenchTimer::now();
        {
            // The whole "packages" section skipped: the reader's share of a load.
            RefCntPtr<ISeqFileHandle> file(new RawFile(path, false));
            RefCntPtr<ISeqFileHandle> buffered(new IOBuffer<4096>(file));
            Reader_t reader(buffered);
            ConstStringT<char> name("packages");
            if (reader.openSection(name))
                reader.skipValue(L"}");
        }
        const double t4 = BenchTimer::now();
        // The minimum is kept because other activity on the machine can only lengthen a round.
        bestSave = std::min(bestSave, t1 - t0);
        bestRaw = std::min(bestRaw, t2 - t1);
        bestLoad = std::min(bestLoad, t3 - t2);
        bestTokens = std::min(bestTokens, t4 - t3);
    }
    DeleteFileW(path);
    const double mb = double(bytes) / 1e6;
    std::printf("index: %.2f MB, %u packages loaded, %d refused\n", mb, loaded, refused);
    std::printf("ReadFile + quote count: %.4f s, %.1f MB/s\n", bestRaw, mb / bestRaw);
    std::printf("Reader_t tokens only:   %.4f s, %.1f MB/s\n", bestTokens, mb / bestTokens);
    std::printf("loadIndex:              %.4f s, %.1f MB/s\n", bestLoad, mb / bestLoad);
    std::printf("saveIndex:              %.4f s, %.1f MB/s\n", bestSave, mb / bestSave);
    // The counts are those of the last round; the exit code is 0 only when all 10,000 records came
    // back and none was refused.
    return loaded == static_cast<unsigned>(records) && refused == 0 ? 0 : 1;
}
