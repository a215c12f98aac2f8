#include "setup/installer/Installer_t.h"

#include <windows.h>

#include <aclapi.h>

#include <optional>

#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/IOBuffer.h"
#include "framework/core/TextFormatBuffer.h"
#include "framework/platform/CanonicalPath.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/FolderAccess.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Md5.h"
#include "framework/platform/OpenWhenFree.h"
#include "framework/platform/PrivateFolder.h"
#include "framework/platform/ProcessToken.h"
#include "framework/platform/ProgressMonitor.h"
#include "framework/platform/SecurityAttributes_t.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/CommittedWrite.h"
#include "setup/installer/FolderCleanup.h"
#include "setup/installer/InUseRemover.h"
#include "setup/installer/OwnFiles.h"
#include "setup/installer/PlanSupport.h"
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

// Who may do what with a lock this run makes: the system and administrators anything, every other account
// wait for it and read its owner (the check below), so that runs of other accounts and sessions wait for a
// run of an administrator instead of failing.
const wchar_t lockAccess[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00120000;;;AU)";

// The owner of a kernel object as a SID text: empty for an object without one, none when the descriptor
// cannot be read.
std::optional<String> objectOwner(HANDLE object)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    String text = sidText(owner);
    LocalFree(descriptor);
    return text;
}

// A lock made by this account (its runs in other sessions too), by SYSTEM or by the Administrators (an
// elevated run) is waited for; any other owner may hold it for ever. Windows gives every named object an
// owner; only a system without object security (Wine) makes one without.
bool isWaitableLockOwner(const String& owner)
{
    return owner.isEmpty() || owner == systemSid || owner == administratorsSid || owner == tokenUserSid() ||
           owner == tokenOwnerSid();
}

ErrorMessageException lockOfAnotherAccount(const String& folder, const String& owner)
{
    TextFormatBuffer<wchar_t, StdAlloc> format;
    format.setPattern(L"The installation lock of '%1' belongs to another account (%2): another user runs "
                      L"trmsetup on this folder, or the lock's name is taken");
    format.setArg(folder);
    format.setArg(owner.isEmpty() ? String(L"unknown") : owner);
    return ErrorMessageException(CORVANE_LOC("TrmSetup::Installer_t::lockLocal"), String(format.render()));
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
    : local(joinPath(folder, uninstallFolderName)), installFolder(folder), childOutput(output), beta(betaFlag)
{
    removeFoldersOfEndedRuns();
    removeOlderMachineCleanups();
    tools.loadFromRes(GetModuleHandleW(nullptr));
    sourceListPath = joinPath(installFolder, sourceListName);
    // A server that stops sending ends the attempt instead of holding the run.
    for (const bool secure : {false, true})
    {
        WinHttpDefaults& defaults = getFileService().getHttpDefaults(secure);
        if (defaults.timeout == -1)
            defaults.timeout = httpTimeout;
    }
}

Installer_t::~Installer_t() noexcept(false)
{
    removeOrLeave(tools);
}

String Installer_t::makeFolderPath(const wchar_t* name) const
{
    return joinPath(installFolder, name);
}

void Installer_t::runCommand(Command command, Names names)
{
    // The install-type commands run what the folder holds; those that install make it when it is missing.
    const bool installs =
        command == Command::install || command == Command::update || command == Command::reinstall;
    const bool createdFolder =
        command >= Command::install && command <= Command::uninstallAll && checkInstallFolder(installs);
    try
    {
        lockLocal(installFolder);
        loadLocal(installFolder);
        runLockedCommand(command, names);
    }
    catch (...)
    {
        // A folder made for a command that failed goes again while nothing was put into it.
        if (createdFolder)
            RemoveDirectoryW(systemPath(installFolder.getConstStr()).cStr());
        throw;
    }
}

void Installer_t::runLockedCommand(Command command, Names names)
{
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
        // Without a state file nothing is installed or marked: the uninstall of everything leaves none
        // behind.
        writesState = stateFileExisted;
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
    finishInstallCommand(command == Command::uninstallAll);
}

void Installer_t::finishInstallCommand(bool withSourceList)
{
    saveLocal();
    // A root (or the empty folder: the current drive's root) is never walked.
    bool clean = isRootFolder(installFolder) || removeInstallFolder(true, installFolder);
    // A mark that waits for its package (pending) keeps the state file.
    if (local.packages.getCount() == 0 && local.manualPkgs.isEmpty() && stateFileExisted)
        clean = removeOwnFiles(withSourceList) && clean;
    if (!clean)
        registerRunOnceCleanup(installFolder);
}

bool Installer_t::removeOwnFiles(bool withSourceList)
{
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::removeOwnFiles"));
    WindowsFileService& files = getFileService();
    EraseNameRandom_t generator;
    bool clean = true;
    for (const wchar_t* own : ownFileNames)
    {
        if (!withSourceList && lstrcmpW(own, sourceListName) == 0)
            continue;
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
    // Waiting is all a run does with the lock (the process end frees it), and reading its owner: a lock made
    // by an elevated run, or by another account, is opened all the same.
    SecurityAttributes_t attributes(lockAccess);
    KernelHandle handle(CreateMutexExW(attributes.get(), name.cStr(), 0, SYNCHRONIZE | READ_CONTROL));
    const DWORD error = GetLastError();
    if (!handle.isValid())
    {
        // A lock whose owner this account may not read, or an object of another kind, holds the name.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE)
            throw lockOfAnotherAccount(folder, String());
        throw ErrNoWithDescException(CORVANE_LOC("TrmSetup::Installer_t::lockLocal"), error,
                                     String(L"Unable to create installation lock"));
    }
    if (error == ERROR_ALREADY_EXISTS)
    {
        const std::optional<String> owner = objectOwner(handle.get());
        if (!owner || !isWaitableLockOwner(*owner))
            throw lockOfAnotherAccount(folder, owner.value_or(String()));
    }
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
    static const char* const site = "TrmSetup::Installer_t::loadLocal";
    const String path = joinPath(folder, TrmSetup_t::stateFileName.getData());
    const auto reading = [&path]
    { return ErrorMessageException(CORVANE_LOC(site), String(L"Reading the state file '" + path + L"'")); };
    RefCntPtr<ISeqFileHandle> file;
    try
    {
        file = openSeqFileWhenFree(path.getConstStr(), IFileIOServices::fileOpenRead, 0, stateFileWaitMs);
    }
    catch (FileOpenError& e)
    {
        // Only a state file that is not there is a first run: one that cannot be read holds packages all the
        // same, and a run that went on without them would lose their records.
        const std::uint32_t error = e.getErrorNr();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        {
            if (isHeldByAnotherProgram(error))
                e.addContext(ErrorMessageException(
                    CORVANE_LOC(site), String(L"Another program holds the file and keeps others from reading "
                                              L"it: nothing was changed, try again once it has let it go")));
            e.addContext(reading());
            throw;
        }
        LogObject log(CORVANE_LOC(site));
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
            e.addContext(reading());
            throw;
        }
    }
    installFolder = folder;
    loaded = true;
}

void Installer_t::saveLocal()
{
    if (!writesState)
        return;
    const String path = makeFolderPath(TrmSetup_t::stateFileName.getData());
    writeCommitted(path, [this](const RefCntPtr<ISeqFileHandle>& file) { local.save(file); });
}

void Installer_t::loadSources()
{
    // A -S or -R may append to the list while it is read.
    RefCntPtr<ISeqFileHandle> file = getFileService().openSeqFile(
        sourceListPath, IFileIOServices::fileOpenRead, IFileIOServices::shareWrite);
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
    // Its scripts run with the rights of later runs: only SYSTEM, the Administrators and its owner may
    // change them, whatever the installation folder lets others do.
    if (!createPrivateFolders(folder.getConstStr(), programFolderAccess))
        return;
    uninstallFolderMade = true;
    SetFileAttributesW(systemPath(folder.getConstStr()).cStr(), FILE_ATTRIBUTE_HIDDEN);
}

bool Installer_t::checkInstallFolder(bool create)
{
    if (installFolder.isEmpty() || isUrl(installFolder))
        return false;
    bool created = false;
    if (create)
        created = createPrivateFolders(installFolder.getConstStr(), programFolderAccess);
    if (!runsElevated())
        return created;
    // An existing folder keeps its rights; an elevated run says who else could change what it runs (for a
    // folder made here, what its parents let others do). The account's own unelevated programs count as
    // others where they share its account.
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::checkInstallFolder"));
    const String self = elevatedOnlyAccountSid();
    WindowsFileService& files = getFileService();
    if (files.canOpenFile(installFolder.getConstStr(), IFileIOServices::fileExists))
    {
        // The folder itself, else a parent (or a link on the way) that could let it be taken away and
        // replaced.
        if (othersMayChangeFolder(installFolder.getConstStr(), self.getConstStr()))
        {
            log.warning("Accounts other than the administrators may change '%1', whose scripts this elevated "
                        "run executes")
                << installFolder;
        }
        else
        {
            const String open = firstFolderOthersMayChange(installFolder.getConstStr(), self.getConstStr());
            if (!open.isEmpty())
                log.warning("Accounts other than the administrators may replace what '%1' holds, above '%2' "
                            "whose scripts this elevated run executes")
                    << open << installFolder;
        }
    }
    const String& uninstall = local.getUninstallFolder();
    if (files.canOpenFile(uninstall.getConstStr(), IFileIOServices::fileExists) &&
        othersMayChangeFolder(uninstall.getConstStr(), self.getConstStr()))
        log.warning("Accounts other than the administrators may change '%1', whose scripts this elevated run "
                    "executes")
            << uninstall;
    return created;
}

void Installer_t::dropNewUninstallFolder()
{
    if (!uninstallFolderMade)
        return;
    uninstallFolderMade = false;
    try
    {
        getFileService().removeFolder(local.getUninstallFolder(), false);
    }
    catch (const Exception&)
    {
        // Something was put there meanwhile: it stays.
    }
}

void Installer_t::findCandidates(const PackageReference_t& reference, const CandidateCallback& onCandidate)
{
    local.findCandidates(reference, onCandidate);
    remote.findCandidates(reference, onCandidate);
}

const PackageRecord_t* Installer_t::remoteRecord(const PackageID_t& id)
{
    const PackageMap_t::Pair* entry = remote.packages.find(id);
    return entry != nullptr ? &entry->value : nullptr;
}

const Installer_t::RefList& Installer_t::getRequired(const PackageID_t& id)
{
    const PackageRecord_t* record = remoteRecord(id);
    return record != nullptr ? record->depends : local.getRequired(id);
}

const Installer_t::RefList& Installer_t::getConflicts(const PackageID_t& id)
{
    const PackageRecord_t* record = remoteRecord(id);
    return record != nullptr ? record->conflicts : local.getConflicts(id);
}

const Installer_t::RefList& Installer_t::getReplaces(const PackageID_t& id)
{
    const PackageRecord_t* record = remoteRecord(id);
    return record != nullptr ? record->replaces : local.getReplaces(id);
}

const Installer_t::RefList& Installer_t::getTriggers(const PackageID_t& id)
{
    const PackageRecord_t* record = remoteRecord(id);
    return record != nullptr ? record->triggers : local.getTriggers(id);
}

} // namespace TrmSetup
