// Installer_t: the installer of one run of trmsetup for one installation folder. It owns both repositories
// (the sources' packages and the installed ones), a temporary tools folder with the embedded tools, and the
// installation lock once taken (never released: the process end frees it). It is the solver's package
// source: the local repository first for candidates, the remote one first for relations.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/ArrayRef.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/KeyOrder.h"
#include "framework/core/Map.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/LimitedInput.h"
#include "setup/installer/DownloadNames_t.h"
#include "setup/packages/ISolverSource_t.h"
#include "setup/packages/RepositoryL_t.h"
#include "setup/packages/Repository_t.h"
#include "setup/packages/ScriptKind.h"
#include "setup/packages/Solver_t.h"
#include "setup/packages/TempFld_t.h"
#include "setup/packages/UpdatePasses.h"

namespace Corvane
{
class Process;
}

namespace TrmSetup
{

// The name of the installation lock of a folder: "Global\trm-install-2012-" and the MD5 digest of its
// canonical path (canonicalPath, UTF-16LE), so that every spelling of one folder (other drive letters, links,
// short names, letter case, the "\\?\" forms), in every session, names one lock, whether the folder exists,
// was removed or was made again.
Corvane::String installationLockName(const Corvane::String& folder);

class Installer_t : public ISolverSource_t
{
public:
    // Package names or references as the command line gave them.
    using Names = Corvane::ArrayRef<const Corvane::ConstStringT<wchar_t>>;
    // Packages waiting for their reconfigure script, by name.
    using ReconfigureSet = Corvane::Map<Corvane::String, PackageID_t, Corvane::StringOrder>;

    // The numbered commands of runCommand (trmsetup's command options).
    enum class Command : std::int32_t
    {
        none = 0,
        install = 1,
        uninstall = 2,
        update = 3,
        cleanup = 4,
        reinstall = 5,
        uninstallAll = 6,
        list = 7,
        setManual = 8,
        unsetManual = 9,
        schedule = 10,
        unschedule = 11,
        download = 12,
    };

    // How long loadLocal waits for another program (a backup agent, a virus scanner) that holds the state
    // file without letting others read it.
    static constexpr std::int32_t stateFileWaitMs = 20000;
    // Milliseconds without a byte from a server after which an index load or a download attempt fails.
    static constexpr std::int32_t httpTimeout = 60000;
    // What a source may send (one that never ends would hold the run and the installation lock): an index
    // load stops past 512 MiB, far above any real index; an index load or a download attempt stops when
    // the source brings less than 1 KiB a second over a minute spent waiting for it. Test builds set
    // shorter ones before the installer starts.
    static Corvane::LimitedInput::Limits indexLimits;
    static Corvane::LimitedInput::Limits downloadLimits;

    // Writes every embedded tool into a fresh tools folder. childOutput receives the output of child
    // processes (the program's standard error). HTTP and HTTPS streams get httpTimeout unless the program
    // has set a time-out for them already.
    Installer_t(bool beta, const Corvane::String& installFolder,
                const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& childOutput);
    Installer_t(const Installer_t&) = delete;
    Installer_t& operator=(const Installer_t&) = delete;
    // Removes the tools folder (one that a program still holds is left for the clean-up of ended runs);
    // the lock stays held.
    ~Installer_t() noexcept(false) override;

    void setSourceListPath(const Corvane::String& path) { sourceListPath = path; }
    void setUpdateManual(bool value) { updateManual = value; }

    // Lock, load, run one command; the install-type commands (install to uninstallAll) check the folder
    // first (checkInstallFolder) and end with the tail: save, folder clean-up, registration of what stayed
    // (for the next restart or the next logon).
    void runCommand(Command command, Names names);

    // The named system mutex of the folder (installationLockName); waits up to 100 times 1000 ms. A lock
    // that another account made (neither this account, SYSTEM nor the Administrators) is not waited for:
    // ErrorMessageException naming the folder and the lock's owner.
    void lockLocal(const Corvane::String& folder);
    // Reads the folder's packages.inf into the local repository. Only a missing file (a first run) is
    // logged and leaves the repository empty; one that another program holds is waited for up to
    // stateFileWaitMs; every other failure, and a file still held then, raises naming the file.
    void loadLocal(const Corvane::String& folder);
    // Writes packages.inf through a temporary file that replaces it only on a clean close; an uninstall of
    // everything in a folder without a state file writes none.
    void saveLocal();
    // Loads every source of the source list into the remote repository.
    void loadSources();
    // Creates the hidden uninstall folder when it is missing, with the installation folder's access list.
    void ensureUninstallFolder();
    // Removes the uninstall folder again when ensureUninstallFolder made it in this run and it is empty.
    void dropNewUninstallFolder();
    // With create, makes a missing installation folder (and its missing parents) that only SYSTEM, the
    // Administrators and its owner may change and everybody may read and run. An existing installation or
    // uninstall folder keeps its rights; an elevated run logs a warning naming each that other accounts
    // may change. True when the folder was made here.
    bool checkInstallFolder(bool create);

    // The solver's package source.
    void findCandidates(const PackageReference_t& reference, const CandidateCallback& onCandidate) override;
    const RefList& getRequired(const PackageID_t& id) override;
    const RefList& getConflicts(const PackageID_t& id) override;
    const RefList& getReplaces(const PackageID_t& id) override;
    const RefList& getTriggers(const PackageID_t& id) override;

    // The commands (each in its own source file).
    void installPackages(Names names);
    void uninstallPackages(Names names);
    void updatePackages();
    void cleanup();
    void reinstall();
    void uninstallAll();
    void listPackages();
    void setManual(Names names);
    void unsetManual(Names names);
    void schedule(Names names);
    void unschedule(Names names);
    void downloadPackages(Names names);

    // Install requests (InstallRequests.cpp): the entry the reference text selects (newest first), or null.
    static const PackageMap_t::Pair* findPackage(const Repository_t& repository,
                                                 Corvane::ConstStringT<wchar_t> text);
    // Update events (UpdateEvents.cpp): runs the programs named in schupdate once, after deleting it.
    void runUpdateEvent();

    // Installation-folder clean-up: with leftoversOnly, only the leftovers of earlier runs; true when
    // nothing was left in place.
    bool removeInstallFolder(bool leftoversOnly, const Corvane::String& folder);
    // Registers the removal of what stayed in folder: for an elevated or SYSTEM run with the system, at the
    // next restart; else, and where that fails, the removal tool under the current user's RunOnce key.
    void registerRunOnceCleanup(const Corvane::String& folder);

    // Plan execution (PlanExecution.cpp).
    struct PlanIterator
    {
        enum class Direction : std::int32_t
        {
            forward = 2,
            backward = 3
        };
        std::size_t position;
        const Solver_t::Plan* plan;
        Direction direction;
    };
    void executePlan(const Solver_t::Plan& plan);
    // The same; a package of one of the requested names is marked installed on request with its record,
    // so a failure later in the plan keeps the marks of what it did install.
    void executePlan(const Solver_t::Plan& plan, const NameSet_t& requested);
    // Refuses, before anything changes, a plan that could not be carried out to its end: an install step
    // that no source offers (or whose archive in a folder source is missing or changed, when the plan
    // removes packages), or packages with scripts for an installation folder that scripts cannot work in
    // (too long for a working folder in every form) or cannot be given safely (a percent sign).
    void checkPlan(const Solver_t::Plan& plan);
    void dumpInstallProcedure(const Solver_t::Plan& plan);
    void countPlanWork(const Solver_t::Plan& plan, std::uint32_t& downloadMiB, std::uint32_t& preUninstall,
                       std::uint32_t& postInstall, std::uint32_t& installs, std::uint32_t& uninstalls);
    void executeActions(const Solver_t::Plan& plan, const Corvane::String& downloadFolder);
    void installPackage(const Corvane::String& downloadFolder, const PackageID_t& id);
    void uninstallPackage(const PackageID_t& id);
    static bool isInstalledLater(PlanIterator it, const Corvane::String& name);

    // Downloads (Downloads.cpp).
    void downloadPlan(const Corvane::String& targetFolder, const Solver_t::Plan& plan, bool copyLocal);
    void downloadFile(std::uint64_t size, const Corvane::String& source, const Corvane::String& target,
                      const Corvane::String& md5);

    // Package scripts (PackageScripts.cpp); kind none runs nothing.
    void runScripts(const Solver_t::Plan& plan, ScriptKind installKind, ScriptKind uninstallKind);
    std::int32_t runScript(const PackageID_t& id, ScriptKind kind);
    void buildScriptEnvironment(Corvane::Process& process);
    [[nodiscard]] Corvane::String getSchUpdatePath() const;
    // The installation folder as every child gets it (argument, installdir, working folder, and the folder
    // part of the paths under it that children are given): its short form when only that fits a working
    // folder, else the folder itself.
    [[nodiscard]] Corvane::String getScriptFolder() const;
    // The HWND of TRMINSTALL_HWND, or null.
    [[nodiscard]] void* getParentWindow() const;

    // Administration tasks (AdminTasks.cpp).
    [[nodiscard]] Corvane::String getAdminScriptPath() const;
    void resetAdminScript();
    void runAdminScripts();

    // Reconfiguration (Reconfigure.cpp).
    void prepareReconfigure(const Solver_t::Plan& plan);
    void runReconfigureScripts();

    void setReinstallMode(bool value) { reinstallMode = value; }

    // Joins the installation folder and a name with the folder's separator.
    [[nodiscard]] Corvane::String makeFolderPath(const wchar_t* name) const;

    [[nodiscard]] Repository_t& getRemote() { return remote; }
    [[nodiscard]] RepositoryL_t& getLocal() { return local; }
    [[nodiscard]] const Corvane::String& getInstallFolder() const { return installFolder; }
    [[nodiscard]] const Corvane::String& getSourceListPath() const { return sourceListPath; }
    [[nodiscard]] const TempFld_t& getTools() const { return tools; }
    [[nodiscard]] const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& getChildOutput() const
    {
        return childOutput;
    }
    [[nodiscard]] bool isLocked() const { return mutex != nullptr; }
    // True once loadLocal has read the state (or found none): saving then writes what the folder holds.
    [[nodiscard]] bool isLoaded() const { return loaded; }

    // The tail of the install-type commands: saves the state, removes the leftovers of earlier runs and, with
    // no package and no mark left (and packages.inf there before the run), the installer's own files and then
    // the folder if it is empty; registers the clean-up of what stayed. The source list is the
    // user's: only the uninstall of everything (withSourceList) takes it along.
    void finishInstallCommand(bool withSourceList);

private:
    // The remote repository's record of a package it holds (its relations are read there), else null.
    const PackageRecord_t* remoteRecord(const PackageID_t& id);

    // runCommand's command, once the lock is held and the state loaded.
    void runLockedCommand(Command command, Names names);

    // A target of an update besides the installed packages: tries to extend the plan once.
    using FurtherTarget = std::function<UpdatePasses::Outcome()>;

    // Extends the plan with a newer version of each installed package, then with the further targets; a
    // package without a newer version is logged; a target that cannot be planned (logged when the search
    // gave up) is tried again once a later target changed the plan's state (UpdatePasses), else it stays
    // as it is.
    void planUpdatesOf(const PackageIDRefSet_t& installed, Solver_t& solver, Solver_t::Plan& plan,
                       const char* site, const std::vector<FurtherTarget>& further = {});

    // The update's targets for the scheduled names (postponed); each one planned that was not installed
    // goes into requested. A name that is no reference is logged and left out.
    std::vector<FurtherTarget> scheduledTargets(Solver_t& solver, Solver_t::Plan& plan, NameSet_t& requested);
    // Adds the targets for the marked packages that an unfinished plan took away (pending); each one
    // planned goes into requested. One that no source offers keeps its mark.
    void pendingMarkTargets(Solver_t& solver, Solver_t::Plan& plan, NameSet_t& requested,
                            std::vector<FurtherTarget>& targets);

    // With nothing installed: removes the installer's own files from the folder (the source list only
    // withSourceList; what is in use gets a leftover name), then the folder when it is empty and no drive
    // root. True when nothing of them stayed.
    bool removeOwnFiles(bool withSourceList);

    Repository_t remote;
    RepositoryL_t local;
    Corvane::String installFolder;
    Corvane::String sourceListPath;
    TempFld_t tools;
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> childOutput;
    ReconfigureSet reconfigure;
    void* mutex = nullptr;
    bool beta;
    bool reinstallMode = false;
    bool updateManual = false;
    // packages.inf was there when loadLocal ran.
    bool stateFileExisted = false;
    // False while a run writes no state file (saveLocal does nothing).
    bool writesState = true;
    bool loaded = false;
    // Set by resetAdminScript: only a batch written during this run goes to the elevation launcher.
    bool adminScriptReset = false;
    // ensureUninstallFolder made the folder in this run.
    bool uninstallFolderMade = false;
    // While executePlan runs: the names whose packages are marked installed on request with their record.
    const NameSet_t* markWhenInstalled = nullptr;
    // The names of the files that the last downloadPlan stored, by package.
    DownloadNames_t downloaded;
};

} // namespace TrmSetup
