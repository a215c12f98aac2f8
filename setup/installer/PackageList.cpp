// Installer_t: the package list (-s): one line per installed package and one per package the sources offer
// in a version that is not installed, as UTF-8 text on standard output. Fields are written as they are.
#include <cstdint>

#include "framework/core/SeqFileOutput.h"
#include "framework/core/TextPrinter.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/Installer_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// The archive and every extra download, in bytes.
std::uint64_t totalSize(const PackageRecord_t& record)
{
    std::uint64_t size = record.size;
    for (const PackageDownloadRef_t& download : record.downloads)
        size += download.size;
    return size;
}

} // namespace

void Installer_t::listPackages()
{
    TextPrinter<> out{SeqFileOutput(getFileService().openStdFile(1))};
    loadSources();
    const auto print = [&](const char* pattern, const PackageMap_t::Pair& entry, bool lib)
    {
        out(pattern) << entry.key.name << entry.key.version << (lib ? L"lib" : L"app")
                     << totalSize(entry.value) << remote.getSource(entry.key)
                     << remote.getExtraLocation(entry.key) << entry.value.appName;
    };
    for (PackageMap_t::Iterator it = local.packages.getFwIter(); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        print("*%1,%2,%3,%4,%5,%6,%7\n", entry, entry.value.isLib || entry.value.isGroup);
    }
    for (PackageMap_t::Iterator it = remote.packages.getFwIter(); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        if (local.packages.find(entry.key) == nullptr)
            print(".%1,%2,%3,%4,%5,%6,%7\n", entry, entry.value.isLib);
    }
}

} // namespace TrmSetup
