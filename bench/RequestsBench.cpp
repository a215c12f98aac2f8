// Clean-up (-c) and update (-u) requests on installations of N independent packages, through the whole
// command (lock, state load, sources, planning, execution, saves, tail): the time must grow gently with N.
// Packages have no archive and no scripts, so the figures are planning and bookkeeping. Log lines are
// formatted but not written (echo off). Run by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/BenchTimer.h"
#include "framework/core/IOBuffer.h"
#include "framework/platform/StdLogOutput.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/Installer_t.h"
#include "setup/packages/PathSeparator.h"

using namespace Corvane;
using namespace TrmSetup;

namespace
{

String name(int i)
{
    wchar_t buffer[16];
    swprintf(buffer, 16, L"pkg%04d", i);
    return String(buffer);
}

RefCntPtr<ISeqFileHandle> create(const String& path)
{
    RefCntPtr<ISeqFileHandle> file = getFileService().openSeqFile(
        path, IFileIOServices::fileOpenWrite, IFileIOServices::openCreate | IFileIOServices::openTruncate);
    return RefCntPtr<ISeqFileHandle>(new IOBuffer<4096>(file));
}

String join(const String& folder, const wchar_t* leaf)
{
    return String(appendPathSeparator(folder) + ConstStringT<wchar_t>(leaf));
}

// A fresh installation of n packages at version 1.0 (all manual or none) whose one source offers
// version 1.0 of each and, with newer, 2.0 too.
void prepare(const String& root, int n, bool manual, bool newer)
{
    WindowsFileService& files = getFileService();
    if (files.canOpenFile(root, IFileIOServices::fileExists))
        files.removeFolder(root, true);
    const String inst = join(root, L"inst");
    const String repo = join(root, L"repo");
    files.createFolder(inst, true);
    files.createFolder(repo, true);

    Repository_t remote;
    RepositoryL_t local(join(inst, L"uninstall"));
    for (int i = 0; i < n; ++i)
    {
        const PackageRecord_t record;
        remote.addPackage(PackageID_t(name(i), String(L"1.0")), record, repo);
        if (newer)
            remote.addPackage(PackageID_t(name(i), String(L"2.0")), record, repo);
        local.packages.insert(PackageID_t(name(i), String(L"1.0")), record);
        if (manual)
            local.manualPkgs.insert(name(i));
    }
    {
        RefCntPtr<ISeqFileHandle> out = create(join(repo, L"packages.inf"));
        remote.save(out);
        out->flush();
    }
    {
        RefCntPtr<ISeqFileHandle> out = create(join(inst, L"packages.inf"));
        local.save(out);
        out->flush();
    }
    const StringCore<char> line = String(repo + L"\r\n").getUtf8();
    RefCntPtr<ISeqFileHandle> out = create(join(inst, L"sources.inf"));
    out->write(line.getData(), line.getLength());
    out->flush();
}

double run(const String& root, Installer_t::Command command, std::size_t& left)
{
    const double start = BenchTimer::now();
    {
        Installer_t installer(false, join(root, L"inst"), getFileService().openStdFile(2));
        installer.runCommand(command, Installer_t::Names());
        left = installer.getLocal().packages.getCount();
    }
    return BenchTimer::now() - start;
}

} // namespace

int wmain()
{
    StdLogOutput::getInstance().setEcho(false);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const String root = String(String(temp) + L"trm requests bench");

    struct Case
    {
        const char* label;
        Installer_t::Command command;
        bool manual;
        bool newer;
    };
    const Case cases[] = {
        {"-c, all installed on request (nothing to remove)", Installer_t::Command::cleanup, true, false},
        {"-c, none installed on request (all removed)     ", Installer_t::Command::cleanup, false, false},
        {"-u, no newer versions                           ", Installer_t::Command::update, true, false},
        {"-u, a newer version of every package            ", Installer_t::Command::update, true, true},
    };
    std::printf("request                                           packages  seconds  left\n");
    for (const Case& c : cases)
    {
        for (int n : {50, 100, 200, 400})
        {
            prepare(root, n, c.manual, c.newer);
            std::size_t left = 0;
            const double seconds = run(root, c.command, left);
            std::printf("%s  %8d  %7.3f  %4u\n", c.label, n, seconds, static_cast<unsigned>(left));
            std::fflush(stdout);
        }
    }
    if (getFileService().canOpenFile(root, IFileIOServices::fileExists))
        getFileService().removeFolder(root, true);
    return 0;
}
