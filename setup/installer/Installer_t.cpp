#include "setup/installer/Installer_t.h"

#include <windows.h>

#include <sddl.h>

#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/IOBuffer.h"
#include "framework/platform/CanonicalPath.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Md5.h"
#include "framework/platform/ProgressMonitor.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/CommittedWrite.h"
#include "setup/installer/InUseRemover.h"
#include "setup/installer/OwnFiles.h"
#include "setup/installer/ReportState_t.h"
#include "setup/installer/TrmSetup_t.h"
#include "setup/packages/FolderPath.h"
#include "setup/packages/PathSeparator.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

String joinPath(const String& folder, const wchar_t* name)
{
    return String(appendPathSeparator(folder) + ConstStringT<wchar_t>(name));
}

// Who may do what with a lock this run makes: the system and administrators anything, every other
// account wait for it, so that runs of other users and sessions wait instead of failing. Without a
// descriptor (the system could not make it) the lock gets the default security.
struct LockSecurity
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    LockSecurity()
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100000;;;AU)", SDDL_REVISION_1, &descriptor, nullptr))
            descriptor = nullptr;
    }
    ~LockSecurity()
    {
        if (descriptor != nullptr)
            LocalFree(descriptor);
    }
    LockSecurity(const LockSecurity&) = delete;
    LockSecurity& operator=(const LockSecurity&) = delete;
};

const LockSecurity& lockSecurity()
{
    static const LockSecurity security;
    return security;
}

} // namespace

LimitedInput::Limits Installer_t::indexLimits{std::uint64_t{512} << 20, 1024, 60000};
LimitedInput::Limits Installer_t::downloadLimits{UINT64_MAX, 1024, 60000};

String installationLockName(const String& folder)
{
    const String canonical = canonicalPath(folder.getConstStr());
    const std::wstring hex = md5HexW(canonical.getData(), canonical.getLength() * sizeof(wchar_t));
    return String(String(L"Global\\trm-install-2012-") + ConstStringT<wchar_t>(hex.data(), hex.size()));
}

Installer_t::Installer_t(bool betaFlag, const String& folder, const RefCntPtr<ISeqFileHandle>& output)
    : local(joinPath(folder, L"uninstall")), installFolder(folder), childOutput(output), beta(betaFlag)
{
    removeFoldersOfEndedRuns();
    tools.loadFromRes(GetModuleHandleW(nullptr));
    sourceListPath = joinPath(installFolder, L"sources.inf");
    // A server that stops sending ends the attempt instead of holding the run.
    for (const bool secure : {false, true})
    {
        WinHttpDefaults& defaults = getFileService().getHttpDefaults(secure);
        if (defaults.timeout == -1)
            defaults.timeout = httpTimeout;
    }
}

Installer_t::~Installer_t() noexcept(false) = default;

String Installer_t::makeFolderPath(const wchar_t* name) const
{
    return joinPath(installFolder, name);
}

void Installer_t::runCommand(Command command, Names names)
{
    lockLocal(installFolder);
    loadLocal(installFolder);
    switch (command)
    {
    case Command::none:
        saveLocal();
        return;
    case Command::install:
        loadSources();
        ensureUninstallFolder();
        installPackages(names);
        break;
    case Command::uninstall:
        uninstallPackages(names);
        break;
    case Command::update:
        loadSources();
        ensureUninstallFolder();
        updatePackages();
        break;
    case Command::cleanup:
        cleanup();
        break;
    case Command::reinstall:
        loadSources();
        ensureUninstallFolder();
        reinstall();
        break;
    case Command::uninstallAll:
        uninstallAll();
        break;
    case Command::list:
        listPackages();
        return;
    case Command::setManual:
        setManual(names);
        return;
    case Command::unsetManual:
        unsetManual(names);
        return;
    case Command::schedule:
        schedule(names);
        return;
    case Command::unschedule:
        unschedule(names);
        return;
    case Command::download:
        loadSources();
        downloadPackages(names);
        return;
    }
    finishInstallCommand();
}

void Installer_t::finishInstallCommand()
{
    saveLocal();
    // A root (or the empty folder: the current drive's root) is never walked.
    bool clean = isRootFolder(installFolder) || removeInstallFolder(true, installFolder);
    if (local.packages.getCount() == 0 && stateFileExisted)
        clean = removeOwnFiles() && clean;
    if (!clean)
        registerRunOnceCleanup(installFolder);
}

bool Installer_t::removeOwnFiles()
{
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::removeOwnFiles"));
    WindowsFileService& files = getFileService();
    EraseNameRandom_t generator;
    bool clean = true;
    for (const wchar_t* own : ownFileNames)
    {
        const String path = makeFolderPath(own);
        if (files.canOpenFile(path, IFileIOServices::fileExists) &&
            removeFilesAndFolders(generator, false, childOutput, path))
            clean = false;
    }
    if (!clean || isRootFolder(installFolder))
        return clean;
    // A script that just ended may hold the folder for a moment longer (its current folder): a few retries.
    for (int attempt = 1; files.canOpenFile(installFolder, IFileIOServices::fileExists); ++attempt)
    {
        try
        {
            files.removeFolder(installFolder, false);
        }
        catch (const FolderNotEmptyException&)
        {
            // Files the installer did not write stay, and so does their folder.
            log.info("Installation folder '%1' is not empty; it stays") << installFolder;
            break;
        }
        catch (const Exception& e)
        {
            if (attempt < 10)
            {
                Sleep(100);
                continue;
            }
            log.warning("Cannot remove '%1': %2") << installFolder << e.getMessage();
            clean = false;
            break;
        }
    }
    return clean;
}

void Installer_t::lockLocal(const String& folder)
{
    if (mutex != nullptr)
        return;
    const String name = installationLockName(folder);
    // Waiting is all a run does with the lock (the process end frees it), so it asks for no more: a lock
    // made by an elevated run, or by another account, is opened all the same.
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), lockSecurity().descriptor, FALSE};
    KernelHandle handle(CreateMutexExW(&attributes, name.cStr(), 0, SYNCHRONIZE));
    if (!handle.isValid())
        throw ErrNoWithDescException(CORVANE_LOC("TrmSetup::Installer_t::lockLocal"), GetLastError(),
                                     String(L"Unable to create installation lock"));
    ProgressMonitor::Action action(100);
    action.setDescription(&progressWait, nullptr);
    for (std::uint32_t failed = 0;;)
    {
        action.nextStep();
        if (WaitForSingleObject(handle.get(), 1000) == WAIT_OBJECT_0)
            break;
        if (++failed >= 100)
        {
            throw ErrorMessageException(
                CORVANE_LOC("TrmSetup::Installer_t::lockLocal"),
                String(L"Unable to lock repository. Try again, restart computer also can help."));
        }
    }
    // Never closed: the lock is held until the process ends, and the system lets it go then.
    mutex = handle.release();
}

void Installer_t::loadLocal(const String& folder)
{
    const String path = joinPath(folder, TrmSetup_t::stateFileName.getData());
    RefCntPtr<ISeqFileHandle> file;
    try
    {
        file = getFileService().openSeqFile(path, IFileIOServices::fileOpenRead, 0);
    }
    catch (const FileOpenError& e)
    {
        LogObject log(CORVANE_LOC("TrmSetup::Installer_t::loadLocal"));
        log.warning("Cannot open local repository: %1") << e.getMessage();
    }
    if (!file.isNull())
    {
        stateFileExisted = true;
        try
        {
            local.load(RefCntPtr<ISeqFileHandle>(new IOBuffer<4096>(file)));
        }
        catch (Exception& e)
        {
            e.addContext(ErrorMessageException(CORVANE_LOC("TrmSetup::Installer_t::loadLocal"),
                                               String(L"Reading the state file '" + path + L"'")));
            throw;
        }
    }
    installFolder = folder;
}

void Installer_t::saveLocal()
{
    const String path = makeFolderPath(TrmSetup_t::stateFileName.getData());
    writeCommitted(path, [this](const RefCntPtr<ISeqFileHandle>& file) { local.save(file); });
}

void Installer_t::loadSources()
{
    RefCntPtr<ISeqFileHandle> file =
        getFileService().openSeqFile(sourceListPath, IFileIOServices::fileOpenRead, 0);
    try
    {
        remote.loadFromSourcelist(RefCntPtr<ISeqFileHandle>(new IOBuffer<4096>(file)), beta,
                                  String(TrmSetup_t::stateFileName), indexLimits);
    }
    catch (Exception& e)
    {
        // Errors of the list itself (its text, its stream) name no file.
        e.addContext(ErrorMessageException(CORVANE_LOC("TrmSetup::Installer_t::loadSources"),
                                           String(L"Reading the source list '" + sourceListPath + L"'")));
        throw;
    }
}

void Installer_t::ensureUninstallFolder()
{
    const String& folder = local.getUninstallFolder();
    WindowsFileService& files = getFileService();
    if (files.canOpenFile(folder, IFileIOServices::fileExists))
        return;
    files.createFolder(folder, true);
    SetFileAttributesW(systemPath(folder.getConstStr()).cStr(), FILE_ATTRIBUTE_HIDDEN);
}

void Installer_t::findCandidates(const PackageReference_t& reference, const CandidateCallback& onCandidate)
{
    local.findCandidates(reference, onCandidate);
    remote.findCandidates(reference, onCandidate);
}

const Installer_t::RefList& Installer_t::getRequired(const PackageID_t& id)
{
    return remote.packages.find(id) != nullptr ? remote.getRequired(id) : local.getRequired(id);
}

const Installer_t::RefList& Installer_t::getConflicts(const PackageID_t& id)
{
    return remote.packages.find(id) != nullptr ? remote.getConflicts(id) : local.getConflicts(id);
}

const Installer_t::RefList& Installer_t::getReplaces(const PackageID_t& id)
{
    return remote.packages.find(id) != nullptr ? remote.getReplaces(id) : local.getReplaces(id);
}

const Installer_t::RefList& Installer_t::getTriggers(const PackageID_t& id)
{
    return remote.packages.find(id) != nullptr ? remote.getTriggers(id) : local.getTriggers(id);
}

} // namespace TrmSetup
