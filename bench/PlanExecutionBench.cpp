// Plan execution benchmarks (run by bench/plan_execution.py):
//   bench_PlanExecutionBench install <unzip.exe> [count]
//       installs count (100) small packages from a folder source with trivial install scripts and prints
//       the total time, the time of the same child processes run alone, and the installer's own share;
//   bench_PlanExecutionBench download <url> <size> <md5> <target> [notimeout]
//       one checked download (size and MD5) as plan execution does it; prints its time. With notimeout
//       the stream goes without the installer's time-out (the comparison in plan_download.py).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchTimer.h"
#include "framework/platform/Md5.h"
#include "framework/platform/Process.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/Installer_t.h"
#include "setup/packages/tests/ZipWriter.h"

using namespace Corvane;
using namespace TrmSetup;

namespace
{

// Replaces whatever the path held before: the file is created if missing and cut to zero length if
// present.
void writeBytes(const String& path, const std::string& bytes)
{
    RefCntPtr<ISeqFileHandle> out =
        getFileService().openSeqFile(path.getConstStr(), WindowsFileService::fileOpenWrite,
                                     WindowsFileService::openCreate | WindowsFileService::openTruncate);
    writeFully(bytes.data(), *out, bytes.size());
}

std::string md5Text(const std::string& bytes)
{
    return md5Hex(bytes.data(), bytes.size());
}

// GetTempPathW returns a path that ends in a backslash, so the folder name is appended directly.
// The tick count keeps the folders of successive runs apart. The name has spaces, so every path
// below it that goes to a child process has them too.
String scratchFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    String folder(String(temp) + L"trm plan bench " + String(std::to_wstring(GetTickCount()).c_str()));
    getFileService().createFolder(folder.getConstStr(), true);
    return folder;
}

// Measures the same work twice: first through executePlan, then as bare child processes on the
// same archives. The difference is what the installer adds. The second part reads the zip files
// the first one wrote, so the order is fixed.
int install(const String& unzipPath, int count)
{
    const String root = scratchFolder();
    const String repo(root + L"\\repo");
    const String inst(root + L"\\inst");
    getFileService().createFolder(repo.getConstStr(), false);
    getFileService().createFolder(inst.getConstStr(), false);
    // In a batch file %~n0 is the script's own base name and %~1 its first argument without
    // quotes, so each run appends the line "install" to installed.txt in the folder passed to it.
    const std::string script = "@echo off\r\necho %~n0>>\"%~1\\installed.txt\"\r\n";
    Solver_t::Plan plan;
    // Both parts send their children's output to this one file, so the cost of writing it falls on
    // both times alike.
    RefCntPtr<ISeqFileHandle> childOutput = getFileService().openSeqFile(
        String(root + L"\\children.txt").getConstStr(), WindowsFileService::fileOpenWrite,
        WindowsFileService::openCreate | WindowsFileService::openTruncate);
    double total = 0;
    {
        // The block ends this installer before the second part sets up another one on the same
        // folder.
        Installer_t installer(false, inst, childOutput);
        getFileService().copy(unzipPath.getConstStr(),
                              installer.getTools().makePath(L"unzip.exe").getConstStr(), true);
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "pkg" + std::to_string(i);
            // The fill letter repeats every 26 packages: package 0 gets 'a', package 25 'z' and
            // package 26 'a' again.
            std::string payload(4000, static_cast<char>('a' + i % 26));
            const std::string zip = TrmTest::makeZip({{"install.bat", script}, {"data.txt", payload}});
            writeBytes(String(repo + L'\\' + String(name.c_str()) + L".zip"), zip);
            PackageRecord_t record;
            record.location = String(String(name.c_str()) + L".zip");
            // Size and MD5 come from the same bytes that were written to the repository, so the
            // record matches its archive.
            record.size = zip.size();
            record.md5 = String(md5Text(zip).c_str());
            record.script(ScriptKind::install) = String(L"install.bat");
            const PackageID_t id(String(name.c_str()), String(L"1.0"));
            installer.getRemote().addPackage(id, record, repo);
            // Only the package is set; the action stays at the default of ActionItemSt_t. The plan
            // is built by hand, so no solver time enters the figures.
            Solver_t::ActionItemSt_t step;
            step.package = id;
            plan.steps.add(step);
        }
        // Done before the clock starts, like the archives and the copy of unzip.exe, so that the
        // time covers executePlan alone.
        installer.ensureUninstallFolder();
        const double start = BenchTimer::now();
        installer.executePlan(plan);
        total = BenchTimer::now() - start;
    }

    // The same children alone: one unzip and one script per package, one after the other.
    const String target(root + L"\\alone");
    double children = 0;
    {
        Installer_t installer(false, inst, childOutput);
        getFileService().copy(unzipPath.getConstStr(),
                              installer.getTools().makePath(L"unzip.exe").getConstStr(), true);
        const double start = BenchTimer::now();
        for (int i = 0; i < count; ++i)
        {
            // The number is joined to the name without a separator, giving sibling folders alone0,
            // alone1 and so on.
            const String folder(target + String(std::to_wstring(i).c_str()));
            {
                Process unzip(installer.getTools().makePath(L"unzip.exe"));
                unzip.arg("-o").arg(String(repo + L"\\pkg" + String(std::to_wstring(i).c_str()) + L".zip"));
                unzip.arg("-d").arg(folder).setStdOutErr(childOutput).setBreakaway().start();
                // The script comes out of the archive, so unpacking has to finish before it can
                // start.
                unzip.wait();
            }
            Process child(String(folder + L"\\install.bat"));
            installer.buildScriptEnvironment(child);
            // The installation folder is the argument the script reads as %~1.
            child.arg(inst).setCurrentDir(folder).setStdOutErr(childOutput).setBreakaway().start();
            child.wait();
        }
        children = BenchTimer::now() - start;
    }
    // With a total of 10 s and 8 s for the children, own work is 2 s, or 20.0%. Timing noise can
    // make it negative when the installer adds little.
    std::printf(
        "packages: %d\ntotal: %.3f s\nchildren alone: %.3f s\nown work: %.3f s (%.1f%% of the total)\n",
        count, total, children, total - children, 100.0 * (total - children) / total);
    // The output file lies inside root, so its handle is let go before the folder is removed.
    childOutput = RefCntPtr<ISeqFileHandle>();
    getFileService().removeFolder(root.getConstStr(), true);
    return 0;
}

int download(const String& url, std::uint64_t size, const String& md5, const String& target, bool timeout)
{
    const String root = scratchFolder();
    RefCntPtr<ISeqFileHandle> childOutput = getFileService().openStdFile(2);
    Installer_t installer(false, root, childOutput);
    // The comparison: the stream without the installer's time-out (and so without its watchdog).
    if (!timeout)
        for (const bool secure : {false, true})
            getFileService().getHttpDefaults(secure).timeout = -1;
    const double start = BenchTimer::now();
    installer.downloadFile(size, url, target, md5);
    std::printf("download: %.3f s\n", BenchTimer::now() - start);
    // Removes only the scratch installation; a target outside it stays on disk for the caller.
    getFileService().removeFolder(root.getConstStr(), true);
    return 0;
}

} // namespace

// Exit codes: 0 when the chosen mode ran to its end, 1 for an Exception, whose message goes to
// stderr, and 2 for arguments that fit neither mode.
int wmain(int argc, wchar_t** argv)
{
    try
    {
        const std::wstring mode = argc > 1 ? argv[1] : L"";
        if (mode == L"install" && argc >= 3)
            return install(String(argv[2]), argc > 3 ? _wtoi(argv[3]) : 100);
        // Six arguments, counting the program name, keep the time-out. A seventh is accepted only
        // if it is exactly "notimeout"; anything else leads to the usage text.
        if (mode == L"download" && (argc == 6 || (argc == 7 && std::wstring(argv[6]) == L"notimeout")))
            return download(String(argv[2]), _wcstoui64(argv[3], nullptr, 10), String(argv[4]),
                            String(argv[5]), argc == 6);
        std::fprintf(
            stderr,
            "usage: install <unzip.exe> [count] | download <url> <size> <md5> <target> [notimeout]\n");
        return 2;
    }
    catch (const Exception& e)
    {
        const StringCore<char> text = e.getMessage().getUtf8();
        // The precision passes the length explicitly, so printing doesn't depend on a terminating
        // zero.
        std::fprintf(stderr, "error: %.*s\n", static_cast<int>(text.getLength()), text.getData());
        return 1;
    }
}
