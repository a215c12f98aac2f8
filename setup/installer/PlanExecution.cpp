// Installer_t: carrying out a plan on the installation folder: downloads, scripts before and after the
// steps, package by package installs and uninstalls (the state saved after each), administration tasks,
// reconfigure scripts.
#include <windows.h>

#include "framework/core/ErrorMessageException.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Process.h"
#include "framework/platform/ProgressMonitor.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/PlanSupport.h"
#include "setup/installer/ReportState_t.h"
#include "setup/packages/MessageLine.h"
#include "setup/packages/PackageCheck.h"
#include "setup/packages/PathSeparator.h"
#include "setup/packages/Unpacker_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// A script's folder can stay held for a moment after the script ended. Waits in short steps until the
// folder can be opened without sharing (nobody else holds it), so the folder's own removal (which retries
// only once, after a second) finds it free. Changes nothing.
void waitUntilFolderIsFree(const TempFld_t& folder)
{
    // At most 40 probes with 25 ms between them, so the wait ends after about a second. Running
    // out of attempts is not reported: the caller has to cope with a folder that is still held.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        // Share mode 0 makes the open fail while another handle on the folder is in use, and
        // DELETE asks for the very right a removal needs. Without FILE_FLAG_BACKUP_SEMANTICS
        // CreateFileW opens no folder at all.
        const KernelHandle probe(CreateFileW(folder.getPath().cStr(), DELETE, 0, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (probe.isValid())
            return;
        // Only these two errors can pass by themselves. With any other, such as a folder that does
        // not exist, waiting would change nothing.
        if (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED)
            return;
        Sleep(25);
    }
}

// The marks while a plan runs: the names it installs keep theirs through every save (a reinstall removes a
// package before it comes back), and the requested names are marked with their packages' records.
class PlanMarks
{
public:
    // Keeps the address of the requested set, not a copy, so the set must outlive this object. The
    // marking pointer is taken by reference because installPackage reads the caller's own pointer.
    PlanMarks(RepositoryL_t& repository, const Solver_t::Plan& plan, const NameSet_t*& marking,
              const NameSet_t& requested)
        : local(repository), markWhenInstalled(marking)
    {
        // Names go in without their versions: where a plan uninstalls 1.0 of a package and
        // installs 2.0, the name is in the set during both steps.
        for (const Solver_t::ActionItemSt_t& step : plan.steps)
            if (step.action == Solver_t::Action::install)
                local.comingBack.insert(step.package.name);
        markWhenInstalled = &requested;
    }
    // A copy's destructor would clear the shared marks while the first object still needs them.
    PlanMarks(const PlanMarks&) = delete;
    PlanMarks& operator=(const PlanMarks&) = delete;
    // Runs on a normal end and on an exception alike, so no later operation sees the marks of this
    // plan.
    ~PlanMarks()
    {
        local.comingBack.clear();
        markWhenInstalled = nullptr;
    }

private:
    RepositoryL_t& local;
    const NameSet_t*& markWhenInstalled;
};

bool holdsPercentSign(const String& text)
{
    for (std::size_t i = 0; i < text.getLength(); ++i)
        if (text.getData()[i] == L'%')
            return true;
    return false;
}

} // namespace

// The result is not sure to fit: when the short form is too long as well, the folder comes back
// unchanged. Callers that need a fitting folder test the result again, as checkPlan does.
String workingFolderForm(const String& folder)
{
    if (fitsWorkingFolder(folder.getConstStr()))
        return folder;
    const String shorter = shortPathForm(folder.getConstStr());
    return fitsWorkingFolder(shorter.getConstStr()) ? shorter : folder;
}

// For a folder whose content is no longer needed: a removal that fails with an Exception becomes a
// warning, so work already completed is not reported as failed.
void removeOrLeave(TempFld_t& folder)
{
    if (folder.getPath().isEmpty())
        return;
    // A child that just ended may hold the folder a moment longer.
    waitUntilFolderIsFree(folder);
    try
    {
        folder.removeFolder();
    }
    catch (const Exception& e)
    {
        LogObject log(CORVANE_LOC("TrmSetup::removeOrLeave"));
        log.warning("The temporary folder '%1' cannot be removed now; the clean-up of ended runs removes it "
                    "later: %2")
            << folder.getPath() << messageLine(e.getMessage());
    }
    folder.leave();
}

// Finds what would stop the plan before anything is changed. The order matters: missing packages
// come first, because the archive loop at the end relies on each install step having a remote
// record.
void Installer_t::checkPlan(const Solver_t::Plan& plan)
{
    static const char* const site = "TrmSetup::Installer_t::checkPlan";
    bool removes = false;
    bool batchScripts = false;
    bool storedScripts = false;
    String missing;
    for (const Solver_t::ActionItemSt_t& step : plan.steps)
    {
        if (step.action == Solver_t::Action::uninstall)
            removes = true;
        if (step.action != Solver_t::Action::install)
            continue;
        const PackageMap_t::Pair* entry = remote.packages.find(step.package);
        if (entry == nullptr)
        {
            // Collects the names instead of raising at the first one, so that one error lists them
            // all: A and then B give 'A', 'B'.
            missing = String(missing + (missing.isEmpty() ? L"'" : L", '") + step.package.toString() + L"'");
            continue;
        }
        for (int kind = 0; kind < PackageRecord_t::scriptCount; ++kind)
        {
            const String& script = entry->value.scripts[kind];
            if (script.isEmpty())
                continue;
            // The install script works in the unpack folder, the others in the installation folder.
            storedScripts = storedScripts || kind != static_cast<int>(ScriptKind::install);
            batchScripts = batchScripts || Process::runsThroughInterpreter(script);
        }
    }
    if (!missing.isEmpty())
        throw packagesNotOfferedException(CORVANE_LOC(site), missing);
    // Batch scripts get the folder on the interpreter's command line and in installdir; a percent sign
    // there starts a variable when a script expands the text again (call, or an interpreter that does).
    if (batchScripts && holdsPercentSign(installFolder))
        throw folderNameExpandedException(CORVANE_LOC(site), installFolder);
    // getScriptFolder has already tried the short form, so this raises only when neither form
    // fits.
    if (storedScripts && !fitsWorkingFolder(getScriptFolder().getConstStr()))
        throw folderTooLongForScriptsException(CORVANE_LOC(site), installFolder);
    // Without an uninstall step the archive checks are left to installPackage, which makes them
    // just before it unpacks.
    if (!removes)
        return;
    // Archives of folder sources are read only when their step comes, after the removals before it.
    for (const Solver_t::ActionItemSt_t& step : plan.steps)
    {
        if (step.action != Solver_t::Action::install)
            continue;
        // The lookup cannot give null here: a package without a remote record was reported above.
        const PackageRecord_t& record = remote.packages.find(step.package)->value;
        const String source = remote.getSource(step.package);
        // Leaves the archives that can be read now: one behind a URL is not local yet, and an
        // empty location names none.
        if (isUrl(source) || source == Repository_t::metapackageSource || record.location.isEmpty())
            continue;
        try
        {
            checkPackage(step.package, record);
            checkArchive(String(appendPathSeparator(source) + record.location), record.size, record.md5);
        }
        catch (const Exception& e)
        {
            throw failedToInstallPackageException(CORVANE_LOC(site), step.package.toString()) << e;
        }
    }
}

void Installer_t::executePlan(const Solver_t::Plan& plan)
{
    // The temporary set lives until the call returns, which is long enough for the pointer
    // PlanMarks keeps to it.
    executePlan(plan, NameSet_t());
}

void Installer_t::executePlan(const Solver_t::Plan& plan, const NameSet_t& requested)
{
    try
    {
        checkPlan(plan);
    }
    catch (...)
    {
        dropNewUninstallFolder();
        throw;
    }
    // Declared outside the try block on purpose. The handler below runs before this destructor, so
    // keepMarksComingBack still finds the names that the destructor then clears.
    const PlanMarks marks(local, plan, markWhenInstalled, requested);
    try
    {
        // An empty plan skips only this call. The administration and reconfigure scripts and the
        // final save still take place.
        if (plan.steps.getCount() != 0)
            resetAdminScript();
        dumpInstallProcedure(plan);
        prepareReconfigure(plan);
        const String downloadFolder = tools.makePath(L"download");
        if (!getFileService().canOpenFile(downloadFolder.getConstStr(), WindowsFileService::fileExists))
            getFileService().createFolder(downloadFolder.getConstStr(), true);
        std::uint32_t downloadMiB = 0, preUninstall = 0, postInstall = 0, installs = 0, uninstalls = 0;
        countPlanWork(plan, downloadMiB, preUninstall, postInstall, installs, uninstalls);

        // One unit for each MiB, script and step, plus one each for the administration and
        // reconfigure phases. With 10 MiB, 1 pre-uninstall script, 2 post-install scripts, 3
        // installs and 1 uninstall the total is 19, and the advance calls below use up 10, 1, 4,
        // 2, 1 and 1. A new phase needs its share in both places.
        ProgressMonitor::Action action(downloadMiB + preUninstall + postInstall + installs + uninstalls + 2);
        action.advance(downloadMiB);
        // All downloads come before the first script or removal, so a download that raises leaves
        // the installed packages as they were.
        downloadPlan(downloadFolder, plan, false);
        action.advance(preUninstall);
        // The kind none makes runScript return at once, so install steps do nothing in this pass.
        // An exit code other than 0 is logged by runScript and does not stop the plan here, unlike
        // that of an install or uninstall script.
        runScripts(plan, ScriptKind::none, ScriptKind::preUninstall);
        action.advance(installs + uninstalls);
        executeActions(plan, downloadFolder);
        action.advance(postInstall);
        // Has to follow executeActions: runScript looks packages up in the local repository, where
        // a new package appears only once it is installed. Each script can also count on the
        // packages of later steps.
        runScripts(plan, ScriptKind::postInstall, ScriptKind::none);
        action.advance(1);
        runAdminScripts();
        action.advance(1);
        prepareReconfigure(plan);
        runReconfigureScripts();
        saveLocal();
    }
    catch (...)
    {
        // The saves so far kept these marks; so do the saves after it (that of an interrupted run).
        local.keepMarksComingBack();
        throw;
    }
}

void Installer_t::dumpInstallProcedure(const Solver_t::Plan& plan)
{
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::dumpInstallProcedure"));
    for (const Solver_t::ActionItemSt_t& item : plan.steps)
    {
        // Start steps show up in this log only; executeActions passes over them.
        const char* word = item.action == Solver_t::Action::install     ? "install"
                           : item.action == Solver_t::Action::uninstall ? "uninstall"
                           : item.action == Solver_t::Action::start     ? "start"
                                                                        : "";
        log.debug("%1: %2") << word << item.package.toString();
    }
}

// Only the progress display rests on these figures, so an estimate is enough.
void Installer_t::countPlanWork(const Solver_t::Plan& plan, std::uint32_t& downloadMiB,
                                std::uint32_t& preUninstall, std::uint32_t& postInstall,
                                std::uint32_t& installs, std::uint32_t& uninstalls)
{
    downloadMiB = preUninstall = postInstall = installs = uninstalls = 0;
    std::uint64_t bytes = 0;
    for (const Solver_t::ActionItemSt_t& item : plan.steps)
    {
        // A package to be uninstalled may no longer be offered by any source, so the local record
        // stands in for it.
        const PackageMap_t::Pair* entry = remote.packages.find(item.package);
        if (entry == nullptr)
            entry = local.packages.find(item.package);
        if (item.action == Solver_t::Action::install)
        {
            ++installs;
            if (entry == nullptr)
                continue;
            const PackageRecord_t& record = entry->value;
            if (!record.script(ScriptKind::postInstall).isEmpty())
                ++postInstall;
            // An archive in a folder source is read in place and costs no download; extra files
            // count whatever the source is.
            std::uint64_t amount = isUrl(remote.getSource(item.package)) ? record.size : 0;
            for (const PackageDownloadRef_t& extra : record.downloads)
                amount += extra.size;
            bytes += amount;
        }
        else if (item.action == Solver_t::Action::uninstall)
        {
            ++uninstalls;
            if (entry != nullptr && !entry->value.script(ScriptKind::preUninstall).isEmpty())
                ++preUninstall;
        }
    }
    // Rounded down once, after adding up: three downloads of 700,000 bytes give 2 MiB, while
    // rounding each by itself would give 0.
    downloadMiB = static_cast<std::uint32_t>(bytes >> 20);
}

// Works strictly in plan order. An exception ends the loop, and the steps before it stay done and
// saved.
void Installer_t::executeActions(const Solver_t::Plan& plan, const String& downloadFolder)
{
    ProgressMonitor::Action action(static_cast<std::uint32_t>(plan.steps.getCount()));
    for (std::size_t i = 0; i < plan.steps.getCount(); ++i)
    {
        const Solver_t::ActionItemSt_t& item = plan.steps[i];
        action.nextStep();
        if (item.action == Solver_t::Action::install)
        {
            action.setDescription(&progressInstall, item.package.name.cStr());
            installPackage(downloadFolder, item.package);
        }
        else if (item.action == Solver_t::Action::uninstall)
        {
            action.setDescription(&progressUninstall, item.package.name.cStr());
            // Set before the uninstall script starts, because buildScriptEnvironment turns it into
            // INSTALLMODE. The search begins after this step and compares names only, so an
            // upgrade counts as a reinstall too.
            reinstallMode = isInstalledLater(PlanIterator{i + 1, &plan, PlanIterator::Direction::forward},
                                             item.package.name);
            uninstallPackage(item.package);
        }
    }
}

// The local repository is changed only after the install script has ended with 0. A failure before
// that leaves the recorded packages as they were.
void Installer_t::installPackage(const String& downloadFolder, const PackageID_t& id)
{
    static const char* const site = "TrmSetup::Installer_t::installPackage";
    // Made outside the try block because the handler needs it for its message.
    const String idText = id.toString();
    try
    {
        const PackageMap_t::Pair* entry = remote.packages.find(id);
        if (entry == nullptr)
            throw ErrorMessageException(CORVANE_LOC(site), String(L"No source offers the package"));
        // Copies: the repositories may change below.
        const PackageRecord_t record(entry->value);
        const String source = remote.getSource(id);
        // Names from the index become paths: only plain file names pass.
        checkPackage(id, record);
        TempFld_t unpacked;
        Unpacker_t unzip(tools.makePath(L"unzip.exe"));
        // The names the download of the plan gave the package's files.
        const bool fetched =
            isUrl(source) && source != Repository_t::metapackageSource && !record.location.isEmpty();
        const DownloadNames_t::Files& names = downloaded.name(id, record, fetched, false);
        // A metapackage or a record without a location has nothing to unpack, yet goes through the
        // script and the registration below like any other.
        if (source != Repository_t::metapackageSource && !record.location.isEmpty())
        {
            String archive;
            if (isUrl(source))
            {
                archive = String(downloadFolder + L'\\' + names.archive);
            }
            else
            {
                archive = String(appendPathSeparator(source) + record.location);
                // An archive read in place is checked like a download.
                checkArchive(archive, record.size, record.md5);
            }
            unzip.unpack(archive, unpacked.getPath(), childOutput);
        }
        // Names and downloads are paired by index, so both lists must keep the same order.
        for (std::size_t i = 0; i < record.downloads.getCount(); ++i)
            getFileService().move(String(downloadFolder + L'\\' + names.extras[i]).getConstStr(),
                                  unpacked.makePath(record.downloads[i].target.getConstStr()).getConstStr(),
                                  true);

        LogObject log(CORVANE_LOC(site));
        log.info("--------------- %1: %2 -----------------------") << "install" << id.name;
        const String& script = record.script(ScriptKind::install);
        if (!script.isEmpty())
        {
            // Started by its full path from the unpacked folder, whatever its name or extension.
            Process child(unpacked.makePath(script.getConstStr()));
            buildScriptEnvironment(child);
            // The installation folder in the form installdir has.
            child.arg(getScriptFolder());
            child.setCurrentDir(workingFolderForm(unpacked.getPath()));
            child.setStdOutErr(childOutput);
            child.setBreakaway();
            child.start();
            const std::int32_t code = static_cast<std::int32_t>(child.wait());
            if (code != 0)
                throw exceptionScriptErrorCode(CORVANE_LOC(site),
                                               VarArg<String, String, std::int32_t>(idText, script, code));
        }
        // Installing 2.0 removes a recorded 1.5 of the same name but leaves a 2.1 alone.
        local.removeVersionsOf(PackageReference_t(id.name, PackageReference_t::relLess, id.version));
        for (const PackageReference_t& replaced : record.replaces)
            local.removeVersionsOf(replaced);
        // Takes the unpack folder as an argument, so that folder must not be removed before this
        // call.
        local.addPackage(id, record, unpacked.getPath());
        // Marked before the save, so that the package and its mark reach the saved state together.
        if (markWhenInstalled != nullptr && markWhenInstalled->find(id.name) != nullptr)
            local.manualPkgs.insert(id.name);
        saveLocal();
        // The package is installed: a program its script left running in the folder fails nothing.
        removeOrLeave(unpacked);
    }
    catch (const Exception& e)
    {
        throw failedToInstallPackageException(CORVANE_LOC(site), idText) << e;
    }
}

// The script must run before the removal: runScript finds it through the local record and would
// return 0 without running anything if the record were gone. A package without a script also gives
// 0 and is simply removed; any other code leaves it recorded.
void Installer_t::uninstallPackage(const PackageID_t& id)
{
    const std::int32_t code = runScript(id, ScriptKind::uninstall);
    if (code != 0)
        throw exceptionScriptErrorCode(
            CORVANE_LOC("TrmSetup::Installer_t::uninstallPackage"),
            VarArg<String, String, std::int32_t>(id.toString(), String(L"uninstallScript"), code));
    // Looked up afresh after the script; a record that is no longer there is not an error.
    if (const PackageMap_t::Pair* entry = local.packages.find(id))
        local.removePackage(entry->value, entry->key);
    saveLocal();
}

// Tests the start position itself first, then moves in the iterator's direction. A start at the
// number of steps, as after the last step of a plan, gives false at once.
bool Installer_t::isInstalledLater(PlanIterator it, const String& name)
{
    const std::size_t count = it.plan->steps.getCount();
    while (it.position < count)
    {
        const Solver_t::ActionItemSt_t& item = it.plan->steps[it.position];
        if (item.action == Solver_t::Action::install && item.package.name.getLength() == name.getLength() &&
            item.package.name == name)
            return true;
        if (it.direction == PlanIterator::Direction::backward)
        {
            // The position is unsigned, so the front of the plan is tested before counting down.
            if (it.position == 0)
                return false;
            --it.position;
        }
        else
        {
            ++it.position;
        }
    }
    return false;
}

} // namespace TrmSetup
