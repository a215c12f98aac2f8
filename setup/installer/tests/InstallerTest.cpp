// Installer set-up: lock names, waits and refusals, local state load/save, sources, the rights of the
// folders it makes and finds, the uninstall folder, the tail of the install-type commands and the installer
// as the solver's package source.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <chrono>
#include <cwctype>
#include <map>
#include <optional>
#include <regex>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/MessageImpl.h"
#include "framework/core/tests/MemoryStreamForTests.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/FileIdentity.h"
#include "framework/platform/FolderAccess.h"
#include "framework/platform/Md5.h"
#include "framework/platform/ProcessToken.h"
#include "framework/platform/tests/AccessList.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/ReportState_t.h"
#include "setup/installer/tests/InstallerTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

PackageRecord_t recordDepending(const wchar_t* dependency)
{
    PackageRecord_t record;
    if (dependency != nullptr)
        record.depends.add(PackageReference_t::parse(String(dependency)));
    return record;
}

// A state file with the given installed packages, as the local repository writes it.
std::string stateText(std::initializer_list<PackageID_t> ids)
{
    RepositoryL_t repo(String(L"unused"));
    for (const PackageID_t& id : ids)
    {
        repo.packages.insert(id, recordDepending(nullptr));
        repo.manualPkgs.insert(id.name);
    }
    auto* stream = new CorvaneTest::MemoryStream();
    RefCntPtr<ISeqFileHandle> handle(stream);
    repo.save(handle);
    return stream->written;
}

std::wstring utf16(const String& text)
{
    return std::wstring(text.getData(), text.getLength());
}

bool mutexExists(const std::wstring& name)
{
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (h == nullptr)
        return false;
    CloseHandle(h);
    return true;
}

std::string candidates(ISolverSource_t& source, const wchar_t* reference)
{
    struct Collect
    {
        std::string* out;
        void operator()(const PackageIDRef_t& c) const
        {
            *out += (out->empty() ? "" : ",") + utf8(c.id->toString());
        }
    };
    std::string out;
    MessageImpl<Collect, void, const PackageIDRef_t&> onCandidate(Collect{&out});
    source.findCandidates(PackageReference_t::parse(String(reference)), onCandidate);
    return out;
}

// A sink for the output of child processes and the remover's lines.
RefCntPtr<ISeqFileHandle> childOutput()
{
    return RefCntPtr<ISeqFileHandle>(new CorvaneTest::MemoryStream());
}

class InstallerTest : public ::testing::Test
{
protected:
    ~InstallerTest() noexcept override {}

    ScratchFolder folder;
};

std::wstring shortName(const std::wstring& path)
{
    wchar_t buffer[1024];
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, 1024);
    return length != 0 && length < 1024 ? std::wstring(buffer, length) : path;
}

std::wstring upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The final path the system gives for an existing folder, its volume named by its GUID.
std::wstring finalPathOf(const std::wstring& path)
{
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    wchar_t buffer[1024];
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer, 1024, VOLUME_NAME_GUID);
    CloseHandle(handle);
    return length != 0 && length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

std::string lockName(const std::wstring& folderText)
{
    return utf8(installationLockName(String(folderText.c_str())));
}

TEST_F(InstallerTest, EverySpellingOfAFolderNamesOneLock)
{
    // A folder that does not exist: the final path of its existing parent and its name, upper-cased (the
    // digest of that text in UTF-16LE).
    const std::wstring root = upper(finalPathOf(L"C:\\"));
    ASSERT_FALSE(root.empty());
    const std::wstring digested = root + L"X";
    const std::string named =
        "Global\\trm-install-2012-" + md5Hex(digested.data(), digested.size() * sizeof(wchar_t));
    for (const wchar_t* spelling :
         {L"C:\\X", L"c:\\x\\", L"C:/x", L"c:\\x\\.\\", L"C:\\y\\..\\x", L"\\\\?\\C:\\X", L"c:\\x. "})
        EXPECT_EQ(lockName(spelling), named) << utf8(String(spelling));
    EXPECT_NE(lockName(L"C:\\X2"), named);

    // An existing folder with a long name: its short name, a changed case and a relative part name it too.
    const fs::path existing = folder / L"Long Folder Name";
    fs::create_directories(existing / L"sub");
    const std::wstring text = existing.wstring();
    const std::wstring shortText = shortName(text);
    EXPECT_NE(shortText, text) << "the file system gives no short names here";
    const std::string expected = lockName(text);
    for (const std::wstring& spelling :
         {shortText, shortText + L"\\", upper(text), text + L"\\sub\\..", text + L"\\\\", L"\\\\?\\" + text})
        EXPECT_EQ(lockName(spelling), expected) << utf8(String(spelling.c_str()));

    // A folder not made yet below a short name: the existing head in its long form.
    EXPECT_EQ(lockName(shortText + L"\\New Folder"), lockName(text + L"\\new folder"));
}

// A folder keeps its lock's name while it is missing, made, removed and made again (with another identity:
// the old folder lives on under another name); the folder renamed away is named after its new path.
TEST_F(InstallerTest, AFolderKeepsItsLockNameWhileItIsMadeRemovedAndMadeAgain)
{
    const fs::path made = folder / L"Made Later";
    const std::string missing = lockName(made.wstring());
    fs::create_directories(made);
    EXPECT_EQ(lockName(made.wstring()), missing) << "made";
    EXPECT_EQ(lockName(upper(made.wstring()) + L"\\"), missing) << "made, another spelling";

    const fs::path away = folder / L"Renamed Away";
    const std::optional<FileIdentity> first = fileIdentity(String(made.wstring().c_str()).getConstStr());
    fs::rename(made, away);
    EXPECT_EQ(lockName(made.wstring()), missing) << "removed";
    fs::create_directories(made);
    EXPECT_NE(fileIdentity(String(made.wstring().c_str()).getConstStr()), first);
    EXPECT_EQ(lockName(made.wstring()), missing) << "made again";
    EXPECT_NE(lockName(away.wstring()), missing) << "renamed away";

    fs::remove(made);
    EXPECT_EQ(lockName(made.wstring()), missing) << "removed again";
}

TEST_F(InstallerTest, LockIsTakenOnceAndHeldInTheGlobalNamespace)
{
    Installer_t first(false, String(L"C:\\X"), childOutput());
    first.lockLocal(String(L"C:\\X"));
    EXPECT_TRUE(first.isLocked());
    const String name = installationLockName(String(L"C:\\X"));
    EXPECT_TRUE(std::regex_match(utf8(name), std::regex(R"(Global\\trm-install-2012-[0-9a-f]{32})")))
        << utf8(name);
    EXPECT_TRUE(mutexExists(utf16(name)));
    first.lockLocal(String(L"anything")); // taken once: a second call does nothing
    EXPECT_FALSE(mutexExists(utf16(installationLockName(String(L"anything")))));
}

struct HeldMutex
{
    std::wstring name;
    DWORD holdMs;
    HANDLE ready;
    // The mutex's owner and access list (SDDL); null: the default security.
    const wchar_t* security = nullptr;
};

// Makes the mutex, owned by this thread, holds it for holdMs and lets it go.
DWORD WINAPI holdMutex(void* arg)
{
    auto* held = static_cast<HeldMutex*>(arg);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (held->security != nullptr)
        ConvertStringSecurityDescriptorToSecurityDescriptorW(held->security, SDDL_REVISION_1, &descriptor,
                                                             nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE h = CreateMutexW(&attributes, TRUE, held->name.c_str());
    if (descriptor != nullptr)
        LocalFree(descriptor);
    SetEvent(held->ready);
    Sleep(held->holdMs);
    ReleaseMutex(h);
    CloseHandle(h);
    return 0;
}

std::vector<std::string> lineList(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from))
    {
        out.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    return out;
}

// The lock held under another spelling of the folder, made with the default security, the way a run of this
// account makes it when others may only wait, and the way an elevated run of another account makes it (owned
// by the Administrators): the run waits each time, with one step line per second.
TEST_F(InstallerTest, WaitsForAHeldLockWithOneStepLinePerSecond)
{
    const struct
    {
        const char* name;
        const wchar_t* folder;
        const wchar_t* otherSpelling;
        const wchar_t* security;
    } cases[] = {
        {"default security", L"Q:\\held lock 1", L"q:/Held Lock 1/", nullptr},
        {"others may only wait", L"Q:\\held lock 2", L"q:\\HELD LOCK 2\\", L"D:(A;;0x00100000;;;WD)"},
        {"an elevated run's", L"Q:\\held lock 3", L"q:\\held lock 3\\", L"O:BAD:(A;;0x00120000;;;AU)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A folder of its own each time: a run never gives its lock back before its process ends.
        const String folderText(c.folder);
        const String otherSpelling(c.otherSpelling);
        HeldMutex held{utf16(installationLockName(otherSpelling)), 2500,
                       CreateEventW(nullptr, TRUE, FALSE, nullptr), c.security};
        HANDLE thread = CreateThread(nullptr, 0, holdMutex, &held, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(held.ready, 10000), WAIT_OBJECT_0);

        auto* stream = new CorvaneTest::MemoryStream();
        RefCntPtr<ISeqFileHandle> handle(stream);
        const auto begin = std::chrono::steady_clock::now();
        {
            ReportState_t report(handle);
            Installer_t installer(false, folderText, childOutput());
            installer.lockLocal(folderText);
            EXPECT_TRUE(installer.isLocked());
        }
        const auto waited = std::chrono::steady_clock::now() - begin;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(held.ready);

        EXPECT_GE(waited, std::chrono::milliseconds(2000));
        const std::vector<std::string> lines = lineList(stream->written);
        ASSERT_GE(lines.size(), 3u) << stream->written;
        EXPECT_EQ(lines[0], "W");
        for (std::size_t i = 1; i < lines.size(); ++i)
        {
            ASSERT_TRUE(std::regex_match(lines[i], std::regex(R"(\+[0-9.]+([eE][-+]?[0-9]+)?)"))) << lines[i];
            EXPECT_NEAR(std::strtod(lines[i].c_str() + 1, nullptr), 0.01 * static_cast<double>(i), 1e-6) << i;
        }
        EXPECT_LE(lines.size(), 5u);
    }
}

// A lock of the folder's name that another account made, or its name taken by another kind of object: the run
// fails at once, naming the folder and the owner, instead of waiting on what may never be let go.
TEST_F(InstallerTest, LockOfAnotherAccountIsNotWaitedFor)
{
    const struct
    {
        const char* name;
        const wchar_t* security;
        bool event;
        const char* owner;
    } cases[] = {
        {"another account's, readable", L"O:LSD:(A;;GA;;;WD)", false, "S-1-5-19"},
        {"another account's, not readable", L"O:LSD:(A;;0x00100000;;;WD)", false, "unknown"},
        {"an event of that name", nullptr, true, "unknown"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const String folderText(String(L"Q:\\taken lock ") +
                                static_cast<const wchar_t*>(std::to_wstring(++n).c_str()));
        const std::wstring name = utf16(installationLockName(folderText));
        HANDLE event = nullptr;
        HANDLE thread = nullptr;
        HeldMutex held{name, 1500, CreateEventW(nullptr, TRUE, FALSE, nullptr), c.security};
        if (c.event)
        {
            event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
            ASSERT_NE(event, nullptr);
        }
        else
        {
            thread = CreateThread(nullptr, 0, holdMutex, &held, 0, nullptr);
            ASSERT_EQ(WaitForSingleObject(held.ready, 10000), WAIT_OBJECT_0);
        }
        const auto begin = std::chrono::steady_clock::now();
        {
            Installer_t installer(false, folderText, childOutput());
            try
            {
                installer.lockLocal(folderText);
                ADD_FAILURE() << "the lock was taken";
            }
            catch (const ErrorMessageException& e)
            {
                EXPECT_EQ(utf8(e.getText()),
                          "The installation lock of '" + utf8(folderText) + "' belongs to another account (" +
                              c.owner +
                              "): another user runs trmsetup on this folder, or the lock's "
                              "name is taken");
            }
            EXPECT_FALSE(installer.isLocked());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
        if (thread != nullptr)
        {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        if (event != nullptr)
            CloseHandle(event);
        CloseHandle(held.ready);
    }
}

// Other accounts may wait for a lock this run made and read its owner, nothing else; SYSTEM and the
// Administrators may do anything with it.
TEST_F(InstallerTest, LockLetsOtherAccountsOnlyWaitAndReadItsOwner)
{
    const String folderText(L"Q:\\own lock");
    Installer_t installer(false, folderText, childOutput());
    installer.lockLocal(folderText);
    HANDLE lock = OpenMutexW(READ_CONTROL, FALSE, utf16(installationLockName(folderText)).c_str());
    ASSERT_NE(lock, nullptr);
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(lock, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                              nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(lock);
    ASSERT_NE(acl, nullptr);
    std::map<std::string, ACCESS_MASK> granted;
    for (DWORD i = 0; i < acl->AceCount; ++i)
    {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(acl, i, &entry));
        ASSERT_EQ(static_cast<ACE_HEADER*>(entry)->AceType, ACCESS_ALLOWED_ACE_TYPE);
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        LPWSTR sid = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidW(&allowed->SidStart, &sid));
        granted[utf8(String(sid))] |= allowed->Mask;
        LocalFree(sid);
    }
    LocalFree(descriptor);
    const ACCESS_MASK all = GENERIC_ALL | MUTEX_ALL_ACCESS;
    EXPECT_NE(granted["S-1-5-18"] & all, 0u);
    EXPECT_NE(granted["S-1-5-32-544"] & all, 0u);
    EXPECT_EQ(granted["S-1-5-11"], static_cast<ACCESS_MASK>(SYNCHRONIZE | READ_CONTROL));
    EXPECT_EQ(granted.size(), 3u);
}

// A folder the install-type commands make, its missing parents and the uninstall folder: only SYSTEM, the
// Administrators and the owner may change them, whatever the folder above lets others do (read back, every
// user reads and runs; under Wine, whose access lists follow the file modes, everybody else gets nothing).
// An existing installation folder keeps its rights.
TEST_F(InstallerTest, FoldersTheInstallerMakesAreClosedToOtherAccounts)
{
    writeFile(folder / L"sources.inf", "");
    const fs::path parent = folder / L"new parent";
    const fs::path made = parent / L"inst";
    const fs::path existing = folder / L"existing";
    fs::create_directories(existing);
    ASSERT_NE(securityOf(existing).find(L"WD)"), std::wstring::npos) << "nothing to tell apart here";
    const ConstStringT<wchar_t> name(L"app");
    for (const fs::path& inst : {made, existing})
    {
        Installer_t installer(false, String(inst.wstring().c_str()), childOutput());
        installer.setSourceListPath(String((folder / L"sources.inf").wstring().c_str()));
        try
        {
            installer.runCommand(Installer_t::Command::install, Installer_t::Names(&name, 1));
        }
        catch (const Exception&)
        {
            // "app" is offered nowhere.
        }
    }
    for (const fs::path& closed : {parent, made, made / L"uninstall", existing / L"uninstall"})
    {
        const std::wstring security = securityOf(closed);
        ASSERT_FALSE(security.empty()) << closed.string();
        EXPECT_EQ(security.find(L"WD)"), std::wstring::npos) << utf8(String(security.c_str()));
        EXPECT_FALSE(othersMayChangeFolder(String(closed.wstring().c_str()).getConstStr(),
                                           tokenUserSid().getConstStr()))
            << utf8(String(security.c_str()));
    }
    EXPECT_NE(securityOf(existing).find(L"WD)"), std::wstring::npos);
}

// An elevated run (Wine's runs are) warns about an existing installation or uninstall folder that other
// accounts may change; a run that is not elevated, or a folder closed to them, gives no warning.
TEST_F(InstallerTest, ElevatedRunWarnsAboutAFolderOthersMayChange)
{
    const fs::path open = folder / L"open";
    const fs::path closedOutside = folder / L"closed outside";
    fs::create_directories(open / L"uninstall");
    fs::create_directories(closedOutside / L"uninstall");
    for (const fs::path& path : {open, open / L"uninstall", closedOutside / L"uninstall"})
        ASSERT_EQ(CorvaneTest::setAccessList(path.wstring(), L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)"),
                  static_cast<DWORD>(ERROR_SUCCESS));

    const auto warningFor = [](const fs::path& path)
    {
        return "Accounts other than the administrators may change '" + path.string() +
               "', whose scripts this elevated run executes";
    };
    for (const bool elevated : {true, false})
    {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        std::optional<UnelevatedThread> unelevated;
        if (!elevated)
        {
            unelevated.emplace();
            ASSERT_TRUE(unelevated->active());
        }
        for (const fs::path& inst : {open, closedOutside, folder.path})
        {
            LogLines log;
            Installer_t installer(false, String(inst.wstring().c_str()), childOutput());
            EXPECT_FALSE(installer.checkInstallFolder(true));
            const bool openFolder = elevated && inst == open;
            const bool openUninstall = elevated && inst != folder.path;
            EXPECT_EQ(log.has(warningFor(inst)), openFolder) << log.text();
            EXPECT_EQ(log.has(warningFor(inst / L"uninstall")), openUninstall) << log.text();
        }
    }
}

TEST_F(InstallerTest, FirstRunWarnsAndCreatesTheStateFile)
{
    Installer_t installer(false, folder.text(), childOutput());
    installer.runCommand(Installer_t::Command::none, Installer_t::Names());
    EXPECT_EQ(readFile(folder / L"packages.inf"), stateText({}));
    EXPECT_EQ(installer.getLocal().packages.getCount(), 0u);
}

TEST_F(InstallerTest, RunWithoutCommandKeepsTheStateFileAsItWas)
{
    const std::string state = stateText({pid(L"app", L"2.0"), pid(L"lib", L"1.0")});
    writeFile(folder / L"packages.inf", state);
    Installer_t installer(false, folder.text(), childOutput());
    installer.runCommand(Installer_t::Command::none, Installer_t::Names());
    EXPECT_EQ(installer.getLocal().packages.getCount(), 2u);
    EXPECT_EQ(readFile(folder / L"packages.inf"), state);
}

TEST_F(InstallerTest, MalformedStateFileStopsTheCommandAndStays)
{
    writeFile(folder / L"packages.inf", "\"repository\"={[ \"app\" ");
    Installer_t installer(false, folder.text(), childOutput());
    EXPECT_THROW(installer.runCommand(Installer_t::Command::none, Installer_t::Names()), Exception);
    EXPECT_EQ(readFile(folder / L"packages.inf"), "\"repository\"={[ \"app\" ");
}

TEST_F(InstallerTest, CommandsThatCanInstallPrepareTheHiddenUninstallFolder)
{
    const struct
    {
        Installer_t::Command command;
        bool uninstallFolder;
    } cases[] = {
        {Installer_t::Command::install, true},   {Installer_t::Command::update, true},
        {Installer_t::Command::reinstall, true}, {Installer_t::Command::uninstall, false},
        {Installer_t::Command::cleanup, false},  {Installer_t::Command::list, false},
    };
    const ConstStringT<wchar_t> name(L"app");
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        writeFile(scratch / L"sources.inf", "");
        Installer_t installer(false, scratch.text(), childOutput());
        try
        {
            installer.runCommand(c.command, Installer_t::Names(&name, 1)); // the command may refuse "app"
        }
        catch (const Exception&)
        {
        }
        const DWORD attributes = GetFileAttributesW((scratch / L"uninstall").c_str());
        if (c.uninstallFolder)
        {
            ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << static_cast<std::int32_t>(c.command);
            EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
            EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
        }
        else
        {
            EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES) << static_cast<std::int32_t>(c.command);
        }
    }
}

TEST_F(InstallerTest, AnExistingUninstallFolderKeepsItsAttributes)
{
    fs::create_directories(folder / L"uninstall");
    Installer_t installer(false, folder.text(), childOutput());
    installer.ensureUninstallFolder();
    EXPECT_FALSE(GetFileAttributesW((folder / L"uninstall").c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(InstallerTest, InstallWithoutSourceListFailsBeforeChangingAnything)
{
    Installer_t installer(false, folder.text(), childOutput());
    EXPECT_THROW(installer.runCommand(Installer_t::Command::install, Installer_t::Names()), FileOpenError);
    EXPECT_FALSE(fs::exists(folder / L"uninstall"));
    EXPECT_FALSE(fs::exists(folder / L"packages.inf"));

    // A missing folder, made before the lock, goes again.
    const fs::path missing = folder / L"missing";
    Installer_t another(false, String(missing.wstring().c_str()), childOutput());
    EXPECT_THROW(another.runCommand(Installer_t::Command::install, Installer_t::Names()), FileOpenError);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(InstallerTest, SourceListPathCanBeReplaced)
{
    writeFile(folder / L"other.inf", "");
    Installer_t installer(false, folder.text(), childOutput());
    EXPECT_EQ(utf8(installer.getSourceListPath()), utf8(folder.text()) + "\\sources.inf");
    installer.setSourceListPath(String((folder / L"other.inf").wstring().c_str()));
    installer.loadSources();
    EXPECT_EQ(installer.getRemote().packages.getCount(), 0u);
}

// The tail after the install-type commands.
struct TailCase
{
    const char* name;
    bool stateBefore;   // packages.inf exists when the run begins
    bool packagesAfter; // a package is installed at the end
    bool userFile;      // a file the installer did not write
    bool uninstallAll;  // the command was the uninstall of everything (the source list may go)
    bool folderStays;
};

TEST_F(InstallerTest, TailRemovesOnlyTheInstallersOwnFiles)
{
    const TailCase cases[] = {
        {"only own files", true, false, false, true, false},
        {"user file stays", true, false, true, true, true},
        {"no state file before the run", false, false, false, true, true},
        {"packages remain", true, true, false, true, true},
        {"the source list stays but for uninstall-all", true, false, false, false, true},
    };
    for (const TailCase& c : cases)
    {
        ScratchFolder scratch;
        const fs::path inst = scratch / L"inst";
        fs::create_directories(inst / L"uninstall");
        writeFile(inst / L"uninstall" / L"app_1.uninstall.bat", "@echo off\r\n");
        writeFile(inst / L"sources.inf", "");
        writeFile(inst / L"adminInstall.bat", "rem\r\n");
        writeFile(inst / L"adminInstall.bat.log", "log\r\n");
        if (c.stateBefore)
            writeFile(inst / L"packages.inf", stateText({pid(L"app", L"1")}));
        if (c.userFile)
            writeFile(inst / L"notes.txt", "mine");
        writeFile(inst / L"~~erase-1-2-3.$$$", "left by an earlier run");

        RefCntPtr<ISeqFileHandle> output(new CorvaneTest::MemoryStream());
        Installer_t installer(false, String(inst.wstring().c_str()), output);
        installer.lockLocal(installer.getInstallFolder());
        installer.loadLocal(installer.getInstallFolder());
        if (!c.packagesAfter)
            installer.getLocal().packages.clear();
        installer.finishInstallCommand(c.uninstallAll);

        EXPECT_EQ(fs::exists(inst), c.folderStays) << c.name;
        EXPECT_FALSE(fs::exists(inst / L"~~erase-1-2-3.$$$")) << c.name;
        if (c.userFile)
        {
            EXPECT_EQ(readFile(inst / L"notes.txt"), "mine") << c.name;
        }
        const bool ownFilesStay = !c.stateBefore || c.packagesAfter;
        EXPECT_EQ(fs::exists(inst / L"sources.inf"), ownFilesStay || !c.uninstallAll) << c.name;
        EXPECT_EQ(fs::exists(inst / L"adminInstall.bat"), ownFilesStay) << c.name;
        EXPECT_EQ(fs::exists(inst / L"uninstall" / L"app_1.uninstall.bat"), ownFilesStay) << c.name;
        if (c.packagesAfter)
        {
            EXPECT_EQ(readFile(inst / L"packages.inf"), stateText({pid(L"app", L"1")})) << c.name;
        }
        if (!c.stateBefore)
        {
            EXPECT_EQ(readFile(inst / L"packages.inf"), stateText({})) << c.name;
        }
    }
}

TEST_F(InstallerTest, SolverSeesLocalCandidatesFirstAndTheSourcesRelations)
{
    Installer_t installer(false, folder.text(), childOutput());
    installer.getLocal().packages.insert(pid(L"app", L"1.0"), recordDepending(L"oldlib"));
    installer.getLocal().packages.insert(pid(L"tool", L"1.0"), recordDepending(L"helper"));
    installer.getRemote().packages.insert(pid(L"app", L"2.0"), recordDepending(L"lib (>= 2)"));
    installer.getRemote().packages.insert(pid(L"app", L"1.0"), recordDepending(L"newlib"));

    EXPECT_EQ(candidates(installer, L"app"), "app 1.0,app 2.0,app 1.0");
    EXPECT_EQ(installer.getRequired(pid(L"app", L"1.0"))[0].name, String(L"newlib"));
    EXPECT_EQ(installer.getRequired(pid(L"tool", L"1.0"))[0].name, String(L"helper"));
    EXPECT_EQ(installer.getRequired(pid(L"app", L"2.0"))[0].name, String(L"lib"));
    EXPECT_THROW(installer.getConflicts(pid(L"none", L"1")), Exception);
}

} // namespace
