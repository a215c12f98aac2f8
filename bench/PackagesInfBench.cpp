// Reading speed of a packages.inf-shaped index of 10,000 records through Reader_t and the Serializer,
// against one ReadFile of the same bytes with a line count. Run by hand under Wine.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchTimer.h"
#include "bench/NumberedText.h"
#include "bench/RawFile.h"
#include "framework/core/IOBuffer.h"
#include "framework/core/SerializeStruct.h"
#include "framework/core/Serializer.h"
#include "setup/packages/Reader_t.h"
#include "setup/packages/Writer_t.h"
#include "setup/packages/tests/SerializeVector.h"

using namespace Corvane;
using namespace TrmSetup;
using TrmSetupTest::serializeVector;
using TrmSetupTest::StringList;

namespace
{

// Writes a generated package index to a temporary file, then times reading it back through
// Reader_t and Serializer against one bulk ReadFile with a newline count. The nested types each
// have a serialize template that serves both directions, so the written and the read layout come
// from the same calls. Packages holds the list, each Package puts its name and version ahead of
// its Record, and a Record contains the string lists and Downloads. The best of three rounds is
// printed for each method, and the exit code tells whether all records came back.
struct Download
{
    String url, target, md5;
    std::uint32_t size = 0;
    template <class S> void serialize(S& ser)
    {
        ser("url", url);
        ser("target", target);
        ser("size", size);
        ser("md5", md5);
    }
};

// Wraps the vector in a type with its own serialize, so that Record can pass the whole list as one
// named field like any other.
struct Downloads
{
    std::vector<Download> items;
    template <class S> void serialize(S& ser)
    {
        serializeVector(ser, items, [](S& s, Download& d) { d.serialize(s); });
    }
};

struct Record
{
    String installer, install, uninstall, postInstall, preUninstall, reconfigure, appName, md5, source,
        location;
    StringList depends, conflicts, replaces, implements, triggers;
    std::uint32_t size = 0;
    bool isLib = false, isGroup = false;
    Downloads downloads;
    std::int32_t updateMode = 0;

    // Instantiated for the writer and for the reader. A field added here is therefore written and
    // read under the same name without a second list to keep in step.
    template <class S> void serialize(S& ser)
    {
        SerializeStruct<S> r(ser);
        r("instver", installer);
        r("depends", depends);
        r("conflicts", conflicts);
        r("replaces", replaces);
        r("implements", implements);
        r("triggers", triggers);
        r("install", install);
        r("uninstall", uninstall);
        r("postInstall", postInstall);
        r("preUninstall", preUninstall);
        r("reconfigure", reconfigure);
        r("appname", appName);
        r("md5", md5);
        r("source", source);
        r("size", size);
        r("islib", isLib);
        r("location", location);
        r("downloads", downloads);
        r("isgroup", isGroup);
        // Reading fills the signed member directly, while writing passes an unsigned copy. The
        // cast keeps the bits, so -1 would go out as 4294967295; the values generated here are
        // just 0 to 3. S::isReading is a compile-time constant, so each instantiation contains one
        // branch only.
        if constexpr (S::isReading)
        {
            r("updateMode", updateMode);
        }
        else
        {
            std::uint32_t mode = static_cast<std::uint32_t>(updateMode);
            r("updateMode", mode);
        }
    }
};

struct Package
{
    String name, version;
    Record record;
};

struct Packages
{
    std::vector<Package> items;
    template <class S> void serialize(S& ser)
    {
        serializeVector(ser, items,
                        [](S& s, Package& p)
                        {
                            // Name and version go straight to the stream without a field name, so
                            // only their position identifies them. They must stay in this order
                            // and ahead of the record.
                            s.getStream().exchange(p.name);
                            s.getStream().exchange(p.version);
                            p.record.serialize(s);
                        });
    }
};

// Everything is derived from the index i, so each run produces the same file and timings can be
// compared between runs.
Packages makeIndex(int count)
{
    Packages p;
    p.items.resize(count);
    for (int i = 0; i < count; ++i)
    {
        Package& k = p.items[i];
        k.name = numberedText("package-name-", i);
        // The middle number repeats every 100 packages: i = 123 gives 1.2.00023 followed by the
        // suffix.
        k.version = numberedText("1.2.", i % 100, ".20240101");
        Record& r = k.record;
        r.installer = String(L"1.2.0");
        // Four dependencies, seven numbers apart and wrapped at the end of the list. With 10000
        // packages, number 9990 depends on 9990, 9997, 4 and 11.
        for (int d = 0; d < 4; ++d)
            r.depends.items.push_back(numberedText("dependency-", (i + d * 7) % count, " (>= 1.0.3)"));
        r.conflicts.items.push_back(numberedText("old-conflicting-", i, " (< 0.9)"));
        r.replaces.items.push_back(numberedText("replaced-package-", i));
        // Only 50 different names exist, so each is shared by many packages.
        r.implements.items.push_back(numberedText("virtual-feature-", i % 50));
        r.install = String(L"install\\setup-script.cmd");
        r.uninstall = String(L"uninstall\\remove-script.cmd");
        r.postInstall = String(L"post-install.cmd");
        r.preUninstall = String(L"pre-uninstall.cmd");
        r.reconfigure = String(L"reconfigure.cmd");
        // The value contains quotation marks, so the text format has to carry more than plain
        // letters and digits here.
        r.appName = numberedText("Application \"Display\" Name ", i);
        r.md5 = String(L"0123456789abcdef0123456789abcdef");
        r.source = String(L"https://packages.example.invalid/repository/stable/main");
        r.size = 100000u + static_cast<std::uint32_t>(i) * 37u;
        r.isLib = i % 3 == 0;
        r.location = numberedText("archives\\package-name-", i, "-1.2.0.zip");
        // Two entries for each package, with the same address and target but sizes of 4096 and
        // 8192.
        for (int d = 0; d < 2; ++d)
        {
            Download dl;
            dl.url = numberedText("https://downloads.example.invalid/extra/file-", i, ".bin");
            dl.target = numberedText("extra-file-", i, ".bin");
            dl.size = 4096u * static_cast<std::uint32_t>(d + 1);
            dl.md5 = String(L"fedcba9876543210fedcba9876543210");
            r.downloads.items.push_back(dl);
        }
        r.isGroup = false;
        r.updateMode = i % 4;
    }
    return p;
}

} // namespace

int wmain()
{
    const wchar_t* path = L"bench-packages.inf";
    const int records = 10000;
    {
        // The enclosing block ends before the timing starts, so the index, the writer and this
        // scope's references to the file are gone when the file is opened for reading.
        Packages index = makeIndex(records);
        RefCntPtr<ISeqFileHandle> file(new RawFile(path, true));
        // Puts a 4096-byte buffer between the writer and the file; the reading side below uses the
        // same size.
        RefCntPtr<ISeqFileHandle> buffered(new IOBuffer<4096>(file));
        Writer_t w(buffered);
        Serializer<Writer_t> ser(w);
        ser("packages", index);
        // Pushes out text still held back by the writer while the buffer and file beneath it
        // exist.
        w.flush();
    }

    double bestRaw = 1e9, bestRead = 1e9;
    std::size_t bytes = 0, lines = 0, packages = 0;
    for (int round = 0; round < 3; ++round)
    {
        const double t0 = BenchTimer::now();
        {
            // Opening the file, allocating the memory and closing the handle all count towards the
            // raw time, as the corresponding steps do for the serializer.
            HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            DWORD size = GetFileSize(h, nullptr);
            std::vector<char> all(size);
            DWORD got = 0;
            ReadFile(h, all.data(), size, &got, nullptr);
            CloseHandle(h);
            // Starts at 1 so that text after the last newline counts as a line; a file with no
            // newline at all reports 1.
            lines = 1;
            for (DWORD i = 0; i < got; ++i)
                lines += all[i] == '\n';
            bytes = got;
        }
        const double t1 = BenchTimer::now();
        {
            RefCntPtr<ISeqFileHandle> file(new RawFile(path, false));
            RefCntPtr<ISeqFileHandle> buffered(new IOBuffer<4096>(file));
            Reader_t reader(buffered);
            Serializer<Reader_t> ser(reader);
            // A new index for each round, destroyed before t2 is read, so the serializer's time
            // includes building all the strings and freeing them again.
            Packages index;
            if (!ser("packages", index))
                std::printf("packages section missing\n");
            packages = index.items.size();
        }
        const double t2 = BenchTimer::now();
        // The two minimums are independent and may come from different rounds.
        bestRaw = std::min(bestRaw, t1 - t0);
        bestRead = std::min(bestRead, t2 - t1);
    }
    DeleteFileW(path);
    const double mb = double(bytes) / 1e6;
    std::printf("file: %.2f MB, %zu records read, %zu line(s)\n", mb, packages, lines);
    std::printf("ReadFile + line count: %.4f s, %.1f MB/s\n", bestRaw, mb / bestRaw);
    std::printf("Reader_t + Serializer: %.4f s, %.1f MB/s\n", bestRead, mb / bestRead);
    // Raw time over serializer time equals serializer speed over raw speed. With 0.01 s against
    // 0.5 s it prints 0.0200, meaning the serializer reads at 2% of the bulk speed.
    std::printf("ratio (serializer / ReadFile): %.4f\n", bestRaw / bestRead);
    // Checks the record count of the last round, so a script can tell an incomplete read from a
    // slow one by the exit code.
    return packages == static_cast<std::size_t>(records) ? 0 : 1;
}
