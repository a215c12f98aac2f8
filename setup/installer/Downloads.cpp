// Installer_t: fetching the archives and extra files of a plan with size and MD5 checks and three
// attempts each, and command d (a plan's files downloaded into a folder that becomes a repository).
#include <windows.h>

#include <exception>
#include <iterator>
#include <memory>
#include <string>

#include "framework/core/AsciiCase.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/platform/LimitedInput.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Md5.h"
#include "framework/platform/ProgressMonitor.h"
#include "framework/platform/UrlCredentials.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/OwnFiles.h"
#include "setup/installer/PlanSupport.h"
#include "setup/installer/ReportState_t.h"
#include "setup/packages/PackageCheck.h"
#include "setup/packages/PathSeparator.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// Each read goes to the HTTP stream as it is: large blocks keep the per-call cost of the stream small.
constexpr std::size_t blockSize = std::size_t{1024} * 1024;

// Reads source to its end in blocks, digesting every byte and writing it to target when one is given;
// then compares the length and the digest with the declared ones.
void transferChecked(LogObject& log, const char* site, const String& source, const String* target,
                     std::uint64_t size, const String& md5)
{
    WindowsFileService& files = getFileService();
    RefCntPtr<ISeqFileHandle> input(
        new LimitedInput(files.openSeqFile(source.getConstStr(), WindowsFileService::fileOpenRead, 0),
                         hideUrlCredentials(source), Installer_t::downloadLimits));
    RefCntPtr<ISeqFileHandle> output;
    if (target != nullptr)
        output = files.openSeqFile(target->getConstStr(), WindowsFileService::fileOpenWrite,
                                   WindowsFileService::openCreate | WindowsFileService::openTruncate);
    Md5Context digest;
    md5Init(digest);
    // The action counts bytes; sizes beyond its 32-bit range count in larger units.
    unsigned shift = 0;
    while ((size >> shift) > 0xFFFFFFFFull)
        ++shift;
    ProgressMonitor::Action action(static_cast<std::uint32_t>(size >> shift));
    std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]);
    unsigned char* const buffer = block.get();
    std::uint64_t count = 0;
    for (;;)
    {
        const std::size_t n = input->read(buffer, blockSize);
        if (n == 0)
            break;
        count += n;
        // More than declared: the size check fails whatever follows, so a source that never ends fills no
        // disk.
        if (count > size)
            break;
        const std::uint64_t position = count >> shift;
        action.setPos(position > action.getSteps() ? action.getSteps()
                                                   : static_cast<std::uint32_t>(position));
        md5Update(digest, buffer, n);
        if (output)
            SeqFileOutput(output).blockWrite(buffer, n);
    }
    if (count != size)
    {
        log.error("Package size not match: expected: %1 downloaded %2") << size << count;
        throw errorPackageDownloadSizeMismatch(CORVANE_LOC(site), hideUrlCredentials(source));
    }
    unsigned char sum[16];
    md5Final(digest, sum);
    const std::wstring computed = md5DigestToHexW(sum);
    // Hexadecimal digits mean the same in either case (indexes written by other tools use capitals).
    if (!equalsAsciiNoCase(md5.getConstStr(), ConstStringT<wchar_t>(computed.data(), computed.size())))
    {
        log.error("Package hash not match: expected: %1 downloaded %2") << md5 << String(computed.c_str());
        throw errorPackageDownloadIntegrityMismatch(CORVANE_LOC(site), hideUrlCredentials(source));
    }
    if (output)
        output->flush();
}

// The part of a URL shown while it downloads: from its last "/" on, else from its last "\", else all.
const wchar_t* urlTail(const String& url)
{
    ptrdiff_t cut = url.findLast(L'/');
    if (cut < 0)
        cut = url.findLast(L'\\');
    return url.cStr() + (cut < 0 ? 0 : cut);
}

// An extra's URL goes into a request and, from its last "/" on, into a progress line: a control character
// there would forge header or progress lines.
void checkExtraUrls(const PackageID_t& id, const PackageRecord_t& record)
{
    for (const PackageDownloadRef_t& extra : record.downloads)
        for (std::size_t i = 0; i < extra.url.getLength(); ++i)
            if (extra.url.getData()[i] < 0x20 || extra.url.getData()[i] == 0x7F)
                throw ErrorMessageException(CORVANE_LOC("TrmSetup::Installer_t::downloadPlan"),
                                            String(String(L"Package '") + id.toString() +
                                                   L"' refused: a download URL holds a control character"));
}

// A download that failed for good says for which package and from where (first): the stream's own errors
// ("Read failed") name neither.
void nameDownload(Exception& error, const PackageID_t& id, const String& url)
{
    static const char* const site = "TrmSetup::Installer_t::downloadPlan";
    error.addContext(ErrorMessageException(CORVANE_LOC(site), String(String(L"Package '") + id.toString() +
                                                                     L"': download from '" +
                                                                     hideUrlCredentials(url) + L"' failed")));
}

// One install step's downloads: its record and source, and whether its archive is fetched too.
struct DownloadItem
{
    const PackageID_t* id;
    PackageRecord_t record;
    String source;
    bool archive;
};

// The install steps the remote repository offers, each checked before anything is written, and the bytes
// they fetch in all.
AutoArrayT<DownloadItem> planDownloads(const Repository_t& remote, const Solver_t::Plan& plan, bool copyLocal,
                                       std::uint64_t& total)
{
    AutoArrayT<DownloadItem> items;
    total = 0;
    for (std::size_t i = 0; i < plan.steps.getCount(); ++i)
    {
        const Solver_t::ActionItemSt_t& step = plan.steps[i];
        if (step.action != Solver_t::Action::install)
            continue;
        const PackageMap_t::Pair* entry = remote.packages.find(step.package);
        if (entry == nullptr)
            continue;
        checkPackage(step.package, entry->value);
        checkExtraUrls(step.package, entry->value);
        DownloadItem& item =
            items.add(DownloadItem{&step.package, entry->value, remote.getSource(step.package), false});
        item.archive = (isUrl(item.source) || copyLocal) && item.source != Repository_t::metapackageSource &&
                       !item.record.location.isEmpty();
        std::uint64_t amount = item.archive ? item.record.size : 0;
        for (const PackageDownloadRef_t& extra : item.record.downloads)
            amount += extra.size;
        total += amount;
    }
    return items;
}

// Downloads one file of a package; an error that ends it names the package and the URL.
void downloadNamed(Installer_t& installer, const PackageID_t& id, std::uint64_t size, const String& url,
                   const String& target, const String& md5)
{
    try
    {
        installer.downloadFile(size, url, target, md5);
    }
    catch (Exception& e)
    {
        nameDownload(e, id, url);
        throw;
    }
}

} // namespace

void checkArchive(const String& path, std::uint64_t size, const String& md5)
{
    static const char* const site = "TrmSetup::checkArchive";
    LogObject log(CORVANE_LOC(site));
    transferChecked(log, site, path, nullptr, size, md5);
}

void Installer_t::downloadFile(std::uint64_t size, const String& source, const String& target,
                               const String& md5)
{
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::downloadFile"));
    log.info("Downloading file: %1") << source;
    std::int32_t attemptsLeft = 3;
    for (;;)
    {
        try
        {
            transferChecked(log, "TrmSetup::Installer_t::downloadFile", source, &target, size, md5);
            return;
        }
        catch (const std::exception& e)
        {
            if (--attemptsLeft == 0)
                throw;
            log.warning("Download exception (%1) : %2") << attemptsLeft << e.what();
        }
        Sleep(static_cast<DWORD>(11000 - 5000 * attemptsLeft));
    }
}

void Installer_t::downloadPlan(const String& targetFolder, const Solver_t::Plan& plan, bool copyLocal)
{
    std::uint64_t total = 0;
    const AutoArrayT<DownloadItem> items = planDownloads(remote, plan, copyLocal, total);

    ProgressMonitor::Action action(100);
    std::uint64_t done = 0;
    // With nothing to count the plan is all done.
    const auto advance = [&](std::uint64_t amount)
    {
        done += amount;
        const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
        action.advance(0);
        if (percent > action.getPosition())
            action.advance(static_cast<std::uint32_t>(percent - action.getPosition()));
    };
    // Command d stores into a folder of the installer's own files: an index naming its archive "sources.inf"
    // must not replace the folder's source list.
    downloaded.reset(copyLocal ? ArrayRef<const wchar_t* const>(ownFileNames, std::size(ownFileNames))
                               : ArrayRef<const wchar_t* const>());
    for (const DownloadItem& item : items)
    {
        const DownloadNames_t::Files& names = downloaded.name(*item.id, item.record, item.archive, copyLocal);
        if (item.archive)
        {
            advance(item.record.size);
            action.setDescription(&progressDownload, item.id->name.cStr());
            const String source(appendPathSeparator(item.source) + item.record.location);
            downloadNamed(*this, *item.id, item.record.size, source,
                          String(targetFolder + L'\\' + names.archive), item.record.md5);
        }
        for (std::size_t i = 0; i < item.record.downloads.getCount(); ++i)
        {
            const PackageDownloadRef_t& extra = item.record.downloads[i];
            advance(extra.size);
            action.setDescription(&progressDownload, urlTail(extra.url));
            downloadNamed(*this, *item.id, extra.size, extra.url,
                          String(targetFolder + L'\\' + names.extras[i]), extra.md5);
        }
    }
}

void Installer_t::downloadPackages(Names names)
{
    // The folder becomes a repository whose index replaces packages.inf: never over an installation.
    if (!local.packages.isEmpty() || !local.manualPkgs.isEmpty() || !local.postponed.isEmpty())
        throw ErrorMessageException(CORVANE_LOC("TrmSetup::Installer_t::downloadPackages"),
                                    String(String(L"Cannot download packages into '") + installFolder +
                                           L"': its packages.inf holds installed packages"));
    Solver_t solver;
    Solver_t::Plan plan;
    for (std::size_t i = 0; i < names.getCount(); ++i)
    {
        const String name(names.getData()[i]);
        const PackageReference_t reference = PackageReference_t::parse(name);
        if (!Solver_t::createInstallPlan(reference, solver, *this, plan, Solver_t::Action::install))
            throw cannotInstall(CORVANE_LOC("TrmSetup::Installer_t::downloadPackages"), name, solver, *this,
                                reference, plan.state);
    }
    WindowsFileService& files = getFileService();
    if (!installFolder.isEmpty() &&
        !files.canOpenFile(installFolder.getConstStr(), WindowsFileService::fileExists))
        files.createFolder(installFolder.getConstStr(), true);
    downloadPlan(installFolder, plan, true);
}

} // namespace TrmSetup
