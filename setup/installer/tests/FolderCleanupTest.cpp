#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RemoverTestSupport.h"
#include "framework/core/String.h"
#include "framework/platform/FileIdentity.h"
#include "framework/platform/ProcessToken.h"
#include "setup/installer/EraseNameRandom_t.h"
#include "setup/installer/FolderCleanup.h"
#include "setup/installer/Installer_t.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

const wchar_t* const runOnceKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t* const sessionManagerKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const pendingName = L"PendingFileRenameOperations";

// The root the registrations of the removal tool go under: the current user's (the fixture's thread acts as a
// run that is not elevated).
HKEY runOnceRoot()
{
    return HKEY_CURRENT_USER;
}

struct RegistryValue
{
    bool found = false;
    DWORD type = 0;
    std::wstring data;
    std::size_t bytes = 0;
};

RegistryValue readRunOnce(const String& name, HKEY root = runOnceRoot())
{
    RegistryValue value;
    HKEY key;
    if (RegOpenKeyExW(root, runOnceKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name.cStr(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS)
    {
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
        RegQueryValueExW(key, name.cStr(), nullptr, &value.type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size);
        value.found = true;
        value.bytes = size;
        value.data.assign(buffer.data(), size / sizeof(wchar_t));
    }
    RegCloseKey(key);
    return value;
}

// The names and texts of the key's text values.
std::vector<std::pair<std::wstring, std::wstring>> runOnceValuesOf(HKEY root)
{
    std::vector<std::pair<std::wstring, std::wstring>> values;
    HKEY key;
    if (RegOpenKeyExW(root, runOnceKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i)
    {
        wchar_t name[512];
        DWORD nameLength = 512;
        wchar_t data[2048];
        DWORD size = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status =
            RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[size / sizeof(wchar_t)] = 0;
        values.emplace_back(std::wstring(name, nameLength), std::wstring(data));
    }
    RegCloseKey(key);
    return values;
}

std::vector<std::pair<std::wstring, std::wstring>> runOnceValues()
{
    return runOnceValuesOf(runOnceRoot());
}

// How many values of the key hold a command naming folder (other test programs may register their own).
int countRunOnceValuesFor(const fs::path& folder)
{
    int count = 0;
    for (const auto& value : runOnceValues())
        if (value.second.find(folder.wstring()) != std::wstring::npos)
            ++count;
    return count;
}

// The names of the values whose command's last argument names folder (by identity: short forms too).
std::vector<std::wstring> valuesNaming(const fs::path& folder)
{
    std::vector<std::wstring> names;
    const std::optional<FileIdentity> wanted = fileIdentity(String(folder.wstring().c_str()).getConstStr());
    if (!wanted)
        return names;
    for (const auto& value : runOnceValues())
    {
        int count = 0;
        LPWSTR* args = CommandLineToArgvW(value.second.c_str(), &count);
        if (args != nullptr && count == 3 &&
            fileIdentity(ConstStringT<wchar_t>(args[2], std::wcslen(args[2]))) == wanted)
            names.push_back(value.first);
        LocalFree(args);
    }
    return names;
}

void deleteRunOnce(const String& name)
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    {
        HKEY key;
        if (RegOpenKeyExW(root, runOnceKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS)
        {
            RegDeleteValueW(key, name.cStr());
            RegCloseKey(key);
        }
    }
}

// Runs a command line the way the system runs a RunOnce value; the exit code.
DWORD runCommandLine(std::wstring command)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
    {
        ADD_FAILURE() << "CreateProcessW failed: " << ChildRun::systemError(GetLastError());
        return 0xFFFFFFFFu;
    }
    WaitForSingleObject(info.hProcess, 60000);
    DWORD code = 0xFFFFFFFEu;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// The temporary folder (which ends in a separator) and the fixed name.
fs::path copiedToolPath()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return fs::path(std::wstring(temp) + L"{5B2D7F40-93C1-4E8A-B6D2-1F0C9A7E3D58}.exe");
}

class FolderCleanupTest : public ::testing::Test
{
protected:
    // A temporary folder of the test's own, so the copied tool's fixed name is not shared with other
    // programs running at the same time: the thread acts as a run that is not elevated, whose copy goes to
    // the user's temporary folder. A test of an elevated run lets it go.
    void SetUp() override
    {
        unelevated.emplace();
        ASSERT_TRUE(unelevated->active());
        childOutput = std::make_unique<CapturedOutput>(scratch / L"child.txt");
        fs::create_directories(scratch / L"temp");
        for (const wchar_t* name : {L"TMP", L"TEMP"})
        {
            wchar_t value[MAX_PATH];
            const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
            savedTemp.emplace_back(name, length > 0 && length < MAX_PATH ? std::wstring(value, length) : L"");
            SetEnvironmentVariableW(name, (scratch / L"temp").wstring().c_str());
        }
    }
    void TearDown() override
    {
        for (const String& name : registered)
            deleteRunOnce(name);
        installers.clear();
        childOutput.reset();
        for (const auto& [name, value] : savedTemp)
            SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
        unelevated.reset();
    }

    // An installer for folder whose tools folder holds this test's embedded purgex.exe.
    Installer_t& installer(const fs::path& folder)
    {
        installers.push_back(
            std::make_unique<Installer_t>(false, String(folder.wstring().c_str()), childOutput->stream));
        return *installers.back();
    }
    // The value name a registration of folder writes; a value of that name left by an earlier run of the
    // test is deleted first, and this one at the end.
    String valueNameFor(const String& folder)
    {
        String name =
            makeRunOnceValueName(makeRunOnceCommand(String(copiedToolPath().wstring().c_str()), folder));
        deleteRunOnce(name);
        registered.push_back(name);
        return name;
    }

    std::optional<UnelevatedThread> unelevated;
    ScratchFolder scratch;
    std::unique_ptr<CapturedOutput> childOutput;
    std::vector<std::unique_ptr<Installer_t>> installers;
    std::vector<String> registered;
    std::vector<std::pair<std::wstring, std::wstring>> savedTemp;
};

} // namespace

TEST(RunOnceCommandTest, PathsAreQuotedAsSingleArgumentsAndNamedByTheirDigest)
{
    const struct
    {
        const wchar_t* tool;
        const wchar_t* folder;
        const wchar_t* command;
        const char* name;
    } cases[] = {
        {L"C:\\t\\p.exe", L"C:\\inst", L"C:\\t\\p.exe -c C:\\inst",
         "TarmelInstall-uninstall:6864b36535d91d85be7ca2644075edfa"},
        // A folder ending in a backslash stays one argument: the backslash is doubled before the quote.
        {L"C:\\a b\\p.exe", L"C:\\x y\\", L"\"C:\\a b\\p.exe\" -c \"C:\\x y\\\\\"",
         "TarmelInstall-uninstall:68282a744e8b4ddc270138ee3f37e7b1"},
    };
    for (const auto& c : cases)
    {
        const String command = makeRunOnceCommand(String(c.tool), String(c.folder));
        EXPECT_EQ(utf8(command), utf8(String(c.command)));
        EXPECT_EQ(utf8(makeRunOnceValueName(command)), c.name);
    }
}

TEST_F(FolderCleanupTest, NothingInUseRegistersNothing)
{
    const fs::path inst = scratch / L"inst";
    writeFile(inst / L"pkg" / L"a.txt", "a");
    writeFile(inst / L"~~erase-1-2-3.$$$", "old");
    Installer_t& setup = installer(inst);
    EXPECT_TRUE(setup.removeInstallFolder(true, String(inst.wstring().c_str())));
    EXPECT_EQ(entryNames(inst), std::set<std::wstring>{L"pkg"});
    EXPECT_TRUE(setup.removeInstallFolder(false, String(inst.wstring().c_str())));
    EXPECT_FALSE(fs::exists(inst));
    EXPECT_EQ(countRunOnceValuesFor(inst), 0);
    EXPECT_NE(childOutput->text().find("Removed directory: " + utf8(String(inst.wstring().c_str()))),
              std::string::npos);
}

// A program still running in the folder: it gets a leftover name, the folder is registered for the next
// logon, and the registered command, run by hand once the program has ended, clears the folder.
TEST_F(FolderCleanupTest, InUseFolderIsRegisteredAndItsCommandClearsIt)
{
    const fs::path inst = scratch / L"inst dir";
    writeFile(inst / L"pkg" / L"data.txt", "d");
    RunningProgram program(inst / L"pkg" / L"prog.exe", scratch / L"control");
    ASSERT_TRUE(program.isRunning());
    // The folder as the installer may hold it: with a trailing backslash.
    const String folder(String(inst.wstring().c_str()) + L"\\");
    Installer_t& setup = installer(inst);

    ASSERT_FALSE(setup.removeInstallFolder(false, folder));
    const String name = valueNameFor(folder);
    setup.registerRunOnceCleanup(folder);
    // Twice for the same folder: the same value.
    setup.registerRunOnceCleanup(folder);
    EXPECT_EQ(countRunOnceValuesFor(inst), 1);

    const RegistryValue value = readRunOnce(name);
    ASSERT_TRUE(value.found) << utf8(name);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    ASSERT_GT(value.bytes, 2u);
    EXPECT_EQ(value.bytes % 2, 0u);
    EXPECT_EQ(value.data.back(), L'\0');
    // Split the way a started program splits its command line: the copied tool, -c, the folder whole.
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(value.data.c_str(), &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::wstring(args[0]), copiedToolPath().wstring());
    EXPECT_EQ(std::wstring(args[1]), L"-c");
    EXPECT_EQ(std::wstring(args[2]), inst.wstring() + L"\\");
    LocalFree(args);

    // The copy is the tools folder's purgex.exe, and it stays after the installer has gone.
    const std::string tool = readFile(fs::path(setup.getTools().makePath(L"purgex.exe").cStr()));
    ASSERT_GT(tool.size(), 2u);
    EXPECT_EQ(tool.substr(0, 2), "MZ");
    EXPECT_EQ(readFile(copiedToolPath()), tool);
    installers.clear();
    EXPECT_TRUE(fs::exists(copiedToolPath()));

    // Before the program ends the command keeps its leftover and says so; after, it clears the folder.
    EXPECT_EQ(runCommandLine(value.data.c_str()), 1u);
    program.stop();
    EXPECT_EQ(runCommandLine(value.data.c_str()), 0u);
    EXPECT_TRUE(fs::exists(inst));
    EXPECT_TRUE(entryNames(inst).empty());
}

TEST_F(FolderCleanupTest, TwoFoldersGetTwoValues)
{
    Installer_t& setup = installer(scratch / L"one");
    const String one((scratch / L"one").wstring().c_str());
    const String two((scratch / L"two").wstring().c_str());
    const String first = valueNameFor(one);
    const String second = valueNameFor(two);
    setup.registerRunOnceCleanup(one);
    setup.registerRunOnceCleanup(two);
    EXPECT_NE(utf8(first), utf8(second));
    EXPECT_TRUE(readRunOnce(first).found);
    EXPECT_TRUE(readRunOnce(second).found);
    EXPECT_EQ(countRunOnceValuesFor(scratch / L"one"), 1);
    EXPECT_EQ(countRunOnceValuesFor(scratch / L"two"), 1);
}

// The system runs a RunOnce command of at most 260 characters: a longer one is written with the short forms
// of its paths (and still clears the folder); one that does not fit even so is not written, and the log
// names the folder.
TEST_F(FolderCleanupTest, LongCommandUsesShortPathsOrIsLoggedWhenItCannotFit)
{
    fs::path inst = scratch / L"installation folder";
    while (inst.wstring().size() < 240)
        inst /= L"another long folder name";
    writeFile(inst / L"~~erase-1-2-3.$$$", "left");
    ASSERT_GT(inst.wstring().size() + copiedToolPath().wstring().size() + 10, 260u);
    Installer_t& setup = installer(inst);

    setup.registerRunOnceCleanup(String(inst.wstring().c_str()));
    const std::vector<std::wstring> names = valuesNaming(inst);
    ASSERT_EQ(names.size(), 1u);
    registered.emplace_back(names[0].c_str());
    const RegistryValue value = readRunOnce(String(names[0].c_str()));
    ASSERT_TRUE(value.found);
    EXPECT_LE(std::wcslen(value.data.c_str()), 260u) << utf8(String(value.data.c_str()));
    EXPECT_EQ(utf8(String(names[0].c_str())), utf8(makeRunOnceValueName(String(value.data.c_str()))));
    installers.clear();
    EXPECT_EQ(runCommandLine(value.data.c_str()), 0u);
    EXPECT_TRUE(entryNames(inst).empty());

    fs::path deeper = inst;
    while (shortName(deeper.wstring()).size() < 280)
    {
        deeper /= L"yet another long folder name";
        fs::create_directories(deeper);
    }
    LogLines log;
    installer(deeper).registerRunOnceCleanup(String(deeper.wstring().c_str()));
    EXPECT_TRUE(valuesNaming(deeper).empty());
    EXPECT_TRUE(log.has("Cannot register the clean-up of '" + utf8(String(deeper.wstring().c_str())) +
                        "' for the next logon: its command is longer than 260 characters"))
        << log.text();
}

// The texts of the value (pairs of source and target, an empty target for a removal), as far as they go.
std::vector<std::wstring> pendingTexts(HKEY key)
{
    std::vector<std::wstring> items;
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExW(key, pendingName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return items;
    std::vector<wchar_t> texts(size / sizeof(wchar_t) + 2, L'\0');
    RegQueryValueExW(key, pendingName, nullptr, &type, reinterpret_cast<BYTE*>(texts.data()), &size);
    for (std::size_t i = 0; i < size / sizeof(wchar_t);)
    {
        items.emplace_back(texts.data() + i);
        i += items.back().size() + 1;
    }
    items.resize(items.size() + items.size() % 2);
    return items;
}

// The removals the system holds for the next restart, as it keeps them ("\??\" and the full path).
std::vector<std::wstring> pendingRemovals()
{
    std::vector<std::wstring> removals;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sessionManagerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return removals;
    const std::vector<std::wstring> items = pendingTexts(key);
    RegCloseKey(key);
    // The list ends in an empty text.
    for (std::size_t i = 0; i < items.size() && !items[i].empty(); i += 2)
        if (items[i + 1].empty())
            removals.push_back(items[i]);
    return removals;
}

// Takes the pairs whose source lies below folder out of the value again (this test's registrations).
void forgetPendingBelow(const fs::path& folder)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sessionManagerKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    const std::vector<std::wstring> items = pendingTexts(key);
    const std::wstring below = L"\\??\\" + folder.wstring() + L"\\";
    std::vector<wchar_t> kept;
    for (std::size_t i = 0; i < items.size(); i += 2)
    {
        if (items[i].empty() || _wcsnicmp(items[i].c_str(), below.c_str(), below.size()) == 0)
            continue;
        for (std::size_t j = i; j < i + 2; ++j)
        {
            kept.insert(kept.end(), items[j].begin(), items[j].end());
            kept.push_back(L'\0');
        }
    }
    kept.push_back(L'\0');
    if (kept.size() == 1)
        RegDeleteValueW(key, pendingName);
    else
        RegSetValueExW(key, pendingName, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                       static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The long final path of an existing entry, without the "\\?\" prefix.
std::wstring finalPath(const fs::path& path)
{
    HANDLE entry = CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    wchar_t text[2048];
    const DWORD length = GetFinalPathNameByHandleW(entry, text, 2048, VOLUME_NAME_DOS);
    CloseHandle(entry);
    const std::wstring found(text, length < 2048 ? length : 0);
    return found.rfind(L"\\\\?\\", 0) == 0 ? found.substr(4) : found;
}

// An elevated or SYSTEM run (Wine's runs are elevated) has the system remove what stayed in use at the next
// restart: the leftovers by their final paths, files before their folders, each once however often it is
// registered. Nothing goes under a RunOnce key and no copy of the removal tool is made. A run that is not
// elevated registers under the current user's key the copy in the user's temporary folder.
TEST_F(FolderCleanupTest, AnElevatedRunHasTheSystemRemoveTheLeftoversAtTheNextRestart)
{
    const fs::path inst = scratch / L"inst";
    writeFile(inst / L"pkg" / L"data.txt", "d");
    writeFile(inst / L"keep.txt", "k");
    RunningProgram program(inst / L"pkg" / L"prog.exe", scratch / L"control");
    ASSERT_TRUE(program.isRunning());
    const String folder(inst.wstring().c_str());
    Installer_t& setup = installer(inst);
    ASSERT_FALSE(setup.removeInstallFolder(false, folder));
    // The folder of the program and the program got leftover names.
    std::set<std::wstring> names = entryNames(inst);
    ASSERT_EQ(names.size(), 1u);
    const fs::path leftoverFolder = inst / *names.begin();
    names = entryNames(leftoverFolder);
    ASSERT_EQ(names.size(), 1u);
    const fs::path leftoverFile = leftoverFolder / *names.begin();
    struct Forget
    {
        fs::path folder;
        ~Forget() { forgetPendingBelow(folder); }
    } forget{fs::path(finalPath(inst))};
    {
        SCOPED_TRACE("elevated");
        unelevated.reset();
        ASSERT_TRUE(runsElevated()) << "this system runs the tests unelevated";
        const std::vector<std::wstring> before = pendingRemovals();
        for (int round = 0; round < 2; ++round)
            setup.registerRunOnceCleanup(folder);
        const std::vector<std::wstring> after = pendingRemovals();
        std::vector<std::wstring> added;
        for (const std::wstring& removal : after)
            if (std::find(before.begin(), before.end(), removal) == before.end())
                added.push_back(removal);
        EXPECT_EQ(added, (std::vector<std::wstring>{L"\\??\\" + finalPath(leftoverFile),
                                                    L"\\??\\" + finalPath(leftoverFolder)}));
        EXPECT_TRUE(valuesNaming(inst).empty());
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        {
            for (const auto& value : runOnceValuesOf(root))
                EXPECT_EQ(value.second.find(inst.wstring()), std::wstring::npos)
                    << utf8(String(value.first.c_str()));
        }
        EXPECT_FALSE(fs::exists(copiedToolPath()));
        // Registered only: the entries stay until the restart.
        EXPECT_TRUE(fs::exists(leftoverFile));
    }
    {
        SCOPED_TRACE("not elevated");
        unelevated.emplace();
        ASSERT_TRUE(unelevated->active());
        EXPECT_FALSE(runsElevated());
        const String name = valueNameFor(folder);
        setup.registerRunOnceCleanup(folder);
        EXPECT_TRUE(readRunOnce(name, HKEY_CURRENT_USER).found);
        EXPECT_FALSE(readRunOnce(name, HKEY_LOCAL_MACHINE).found);
        EXPECT_TRUE(fs::exists(copiedToolPath()));
    }
}

// The slim build carries no removal tool: an elevated run registers its leftovers with the system all the
// same.
TEST_F(FolderCleanupTest, ASlimBuildsElevatedRunRegistersItsLeftoversForTheRestart)
{
    const fs::path inst = scratch / L"inst";
    HeldFile held(inst / L"~~erase-1-2-3.$$$");
    ASSERT_TRUE(held.isHeld());
    struct Forget
    {
        fs::path folder;
        ~Forget() { forgetPendingBelow(folder); }
    } forget{fs::path(finalPath(inst))};
    Installer_t& setup = installer(inst);
    ASSERT_TRUE(DeleteFileW(setup.getTools().makePath(L"purgex.exe").cStr()));
    unelevated.reset();
    LogLines log;
    setup.registerRunOnceCleanup(String(inst.wstring().c_str()));
    const std::vector<std::wstring> pending = pendingRemovals();
    // Held open without sharing, it is named below the folder's final path.
    EXPECT_NE(std::find(pending.begin(), pending.end(), L"\\??\\" + finalPath(inst) + L"\\~~erase-1-2-3.$$$"),
              pending.end())
        << log.text();
    EXPECT_FALSE(log.has("No removal tool in this build")) << log.text();
}

// Values that earlier versions registered under the machine's key ran a copy of the removal tool from a
// temporary folder with administrative rights: an elevated run removes them, whichever folder the copy lay
// in, and leaves every other value, also one whose name only looks like theirs.
TEST_F(FolderCleanupTest, AnElevatedRunRemovesTheMachinesCleanupsOfEarlierVersions)
{
    unelevated.reset();
    const std::wstring inst = (scratch / L"inst").wstring();
    const String protectedCopy = makeRunOnceCommand(
        String(L"C:\\windows\\Temp\\TarmelInstall-cleanup\\{5B2D7F40-93C1-4E8A-B6D2-1F0C9A7E3D58}.exe"),
        String(inst.c_str()));
    const String userCopy =
        makeRunOnceCommand(String(L"C:\\users\\someone\\Temp\\{5B2D7F40-93C1-4E8A-B6D2-1F0C9A7E3D58}.exe"),
                           String((inst + L" two").c_str()));
    const String lookalike = makeRunOnceCommand(String(L"C:\\tools\\other.exe"), String(inst.c_str()));
    const struct
    {
        String name;
        String command;
        bool stays;
    } values[] = {
        {makeRunOnceValueName(protectedCopy), protectedCopy, false},
        {makeRunOnceValueName(userCopy), userCopy, false},
        {String(L"TarmelInstall-uninstall:00000000000000000000000000000000"), lookalike, true},
        {String(L"TrmSetupTest-other"), lookalike, true},
    };
    HKEY key;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, runOnceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    for (const auto& value : values)
    {
        registered.push_back(value.name);
        RegSetValueExW(key, value.name.cStr(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.command.cStr()),
                       static_cast<DWORD>((value.command.getLength() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);

    removeOlderMachineCleanups();
    for (const auto& value : values)
        EXPECT_EQ(readRunOnce(value.name, HKEY_LOCAL_MACHINE).found, value.stays) << utf8(value.command);
}

// A file of the copy's fixed name made before, open to everybody (another account could have made it so):
// the registration puts a copy of its own in its place instead of writing into it, and only SYSTEM, the
// Administrators and its owner may change that copy.
TEST_F(FolderCleanupTest, CopiedToolReplacesAFileOfItsNameAndOthersMayNotChangeIt)
{
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;FA;;;WD)", SDDL_REVISION_1,
                                                                     &open, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, open, FALSE};
    HANDLE planted =
        CreateFileW(copiedToolPath().c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS, 0, nullptr);
    LocalFree(open);
    ASSERT_NE(planted, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(planted, "planted", 7, &written, nullptr);
    CloseHandle(planted);
    ASSERT_NE(securityOf(copiedToolPath()).find(L"WD)"), std::wstring::npos) << "nothing to replace here";

    const String folder((scratch / L"inst").wstring().c_str());
    valueNameFor(folder);
    Installer_t& setup = installer(scratch / L"inst");
    setup.registerRunOnceCleanup(folder);
    EXPECT_EQ(readFile(copiedToolPath()),
              readFile(fs::path(setup.getTools().makePath(L"purgex.exe").cStr())));
    const std::wstring security = securityOf(copiedToolPath());
    ASSERT_FALSE(security.empty());
    EXPECT_EQ(security.find(L"WD)"), std::wstring::npos) << utf8(String(security.c_str()));
    // No file of the copy's own making stays beside it.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(copiedToolPath().parent_path()))
        entries += entry.path().filename().wstring().rfind(L"~trmcopy.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(entries, 0u);
}
