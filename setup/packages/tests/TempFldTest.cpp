// Temporary tools folder: its name, its removal by the last copy (with the retry), and writing the
// INSTALLTOOLS resources of a module into it.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/ErrNoException.h"
#include "framework/core/Exception.h"
#include "framework/platform/FolderAccess.h"
#include "framework/platform/ProcessToken.h"
#include "framework/platform/TemporaryFolder.h"
#include "framework/platform/tests/ChildRun.h"
#include "framework/platform/tests/FileTestFolder.h"
#include "framework/platform/tests/UnelevatedThread.h"
#include "setup/packages/TempFld_t.h"

using namespace Corvane;
using namespace CorvaneTest;
using TrmSetup::systemFolderHas;
using TrmSetup::TempFld_t;

namespace
{

std::wstring systemTempFolder()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp, n);
}

std::wstring hex8(std::uint32_t value)
{
    wchar_t text[9];
    swprintf(text, 9, L"%08X", value);
    return text;
}

std::wstring wide(const String& s)
{
    return std::wstring(s.cStr(), s.getLength());
}

// The module of the tool-carrier program, loaded for its resources only.
class ToolCarrier
{
public:
    ToolCarrier()
        : module(LoadLibraryExW((programFolder() + L"\\toolcarrier.exe").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ToolCarrier() { FreeLibrary(module); }
    std::string resource(const wchar_t* name) const
    {
        HRSRC found = FindResourceW(module, name, L"INSTALLTOOLS");
        if (found == nullptr)
            return "<missing>";
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        return std::string(bytes, SizeofResource(module, found));
    }
    HMODULE module;
};

// Sets TEMP and TMP for the test's duration.
class TempVariables
{
public:
    explicit TempVariables(const std::wstring& folder)
    {
        for (const wchar_t* name : {L"TEMP", L"TMP"})
        {
            wchar_t old[MAX_PATH + 1];
            const DWORD n = GetEnvironmentVariableW(name, old, MAX_PATH + 1);
            saved.push_back(n == 0 ? std::wstring() : std::wstring(old, n));
            SetEnvironmentVariableW(name, folder.c_str());
        }
    }
    ~TempVariables()
    {
        SetEnvironmentVariableW(L"TEMP", saved[0].empty() ? nullptr : saved[0].c_str());
        SetEnvironmentVariableW(L"TMP", saved[1].empty() ? nullptr : saved[1].c_str());
    }

private:
    std::vector<std::wstring> saved;
};

// One allowed entry of an access list, as text: "<flags> <mask> <account>".
std::vector<std::wstring> allowedEntries(const std::wstring& path, bool* isProtected, PSID* owner)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    std::vector<std::wstring> entries;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, owner, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {L"<unreadable>"};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    *isProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i)
    {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        GetAce(dacl, i, reinterpret_cast<void**>(&ace));
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
        {
            entries.push_back(L"<not an allowed entry>");
            continue;
        }
        wchar_t* sid = nullptr;
        ConvertSidToStringSidW(&ace->SidStart, &sid);
        wchar_t text[64];
        swprintf(text, 64, L"%02X %08lX ", ace->Header.AceFlags, ace->Mask);
        entries.push_back(text + std::wstring(sid));
        LocalFree(sid);
    }
    // The owner stays valid with the descriptor: keep it for the caller.
    return entries;
}

std::string descriptionOf(const std::function<void()>& action, std::uint32_t* errorNr = nullptr)
{
    try
    {
        action();
    }
    catch (const ErrNoWithDescException& e)
    {
        if (errorNr)
            *errorNr = e.getErrorNr();
        return narrow(e.getDescription());
    }
    return "<no error>";
}

} // namespace

// A run that is not elevated makes its folders in the user's temporary folder (the TEMP and TMP variables).
// The first field is a random number, not the tick count: of folders made one after the other, none follows
// from the one before.
TEST(TempFldTest, NameIsARandomNumberThenProcessIdInUpperCaseHex)
{
    const UnelevatedThread unelevated;
    ASSERT_TRUE(unelevated.active());
    std::wstring path;
    std::vector<std::uint32_t> firsts;
    {
        TempFld_t folder;
        path = wide(folder.getPath());
        const std::wstring temp = systemTempFolder();
        ASSERT_EQ(path.substr(0, temp.size()), temp);
        const std::wstring name = path.substr(temp.size());
        ASSERT_EQ(name.size(), 1 + 8 + 1 + 8 + 7u) << narrow(String(name.c_str()));
        EXPECT_EQ(name[0], L'~');
        EXPECT_EQ(name.substr(9, 1), L".");
        EXPECT_EQ(name.substr(10, 8), hex8(GetCurrentProcessId()));
        EXPECT_EQ(name.substr(18), L".trmpkg");
        for (wchar_t c : name.substr(1, 8) + name.substr(10, 8))
            EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) << narrow(String(name.c_str()));
        EXPECT_TRUE(exists(path));
        EXPECT_EQ(narrow(folder.makePath(L"unzip.exe")), narrow(String(path.c_str())) + "\\unzip.exe");
        for (int i = 0; i < 16; ++i)
        {
            TempFld_t next;
            const std::wstring made = wide(next.getPath()).substr(temp.size());
            firsts.push_back(std::wcstoul(made.substr(1, 8).c_str(), nullptr, 16));
        }
    }
    EXPECT_FALSE(exists(path));
    // Sixteen ticks would lie within a few seconds of each other; sixteen random numbers do not.
    const auto [low, high] = std::minmax_element(firsts.begin(), firsts.end());
    EXPECT_GT(*high - *low, 0x10000000u);
}

TEST(TempFldTest, TempFolderWithoutTrailingBackslash)
{
    const UnelevatedThread unelevated;
    ASSERT_TRUE(unelevated.active());
    TestFolder base;
    TempVariables vars(base.path());
    TempFld_t folder;
    const std::wstring path = wide(folder.getPath());
    EXPECT_EQ(path.substr(0, base.path().size() + 2), base.path() + L"\\~");
    EXPECT_TRUE(exists(path));
}

TEST(TempFldTest, FoldersMadeInOneTickGetTheirOwnNames)
{
    const UnelevatedThread unelevated;
    ASSERT_TRUE(unelevated.active());
    TestFolder base;
    TempVariables vars(base.path());
    // Names of the current tick and the next few are taken already.
    const std::uint32_t tick = GetTickCount();
    std::set<std::wstring> taken;
    for (std::uint32_t t = tick; t < tick + 4; ++t)
    {
        const std::wstring name = base / (L"~" + hex8(t) + L"." + hex8(GetCurrentProcessId()) + L".trmpkg");
        CreateDirectoryW(name.c_str(), nullptr);
        taken.insert(name);
    }
    std::vector<TempFld_t*> folders;
    std::set<std::wstring> made;
    for (int i = 0; i < 8; ++i)
    {
        folders.push_back(new TempFld_t);
        made.insert(wide(folders.back()->getPath()));
        EXPECT_TRUE(exists(wide(folders.back()->getPath())));
    }
    EXPECT_EQ(made.size(), 8u);
    for (const std::wstring& name : made)
        EXPECT_EQ(taken.count(name), 0u);
    for (TempFld_t* folder : folders)
        delete folder;
    for (const std::wstring& name : made)
        EXPECT_FALSE(exists(name));
}

// Another account that sees a run's folder makes folders (or files) of the names the next ticks would give,
// before the run makes its next one: they do not stop it.
TEST(TempFldTest, NamesOfTheNextTicksTakenByOthersDoNotStopTheRun)
{
    const UnelevatedThread unelevated;
    ASSERT_TRUE(unelevated.active());
    TestFolder base;
    TempVariables vars(base.path());
    // The names of a window of ticks a little ahead of the clock, made before the clock reaches it (however
    // slowly this machine makes them: a round that took too long starts further ahead); the folder is made
    // while the clock is inside the window.
    constexpr std::uint32_t window = 300;
    std::uint32_t lead = 1000;
    for (int round = 0; round < 6; ++round, lead *= 2)
    {
        const std::uint32_t first = GetTickCount() + lead;
        for (std::uint32_t t = first; t < first + window; ++t)
        {
            const std::wstring name =
                base / (L"~" + hex8(t) + L"." + hex8(GetCurrentProcessId()) + L".trmpkg");
            if (t % 2 == 0)
                CreateDirectoryW(name.c_str(), nullptr);
            else
                writeFile(name, "");
        }
        if (static_cast<std::int32_t>(GetTickCount() - first) >= 0)
            continue;
        while (static_cast<std::int32_t>(GetTickCount() - first) < 0)
            Sleep(1);
        if (static_cast<std::int32_t>(GetTickCount() - (first + window - 100)) >= 0)
            continue;
        std::uint32_t errorNr = 0;
        const std::string description = descriptionOf([] { TempFld_t folder; }, &errorNr);
        EXPECT_EQ(description, "<no error>") << errorNr;
        return;
    }
    FAIL() << "the clock outran the taken names in every round";
}

// Names already taken are retried with fresh random values; once the tries are used up, the creation error
// names the last one.
TEST(TempFldTest, TakenNamesAreRetriedThenRaiseTheCreationError)
{
    const UnelevatedThread unelevated;
    ASSERT_TRUE(unelevated.active());
    TestFolder base;
    TempVariables vars(base.path());
    const std::wstring pid = hex8(GetCurrentProcessId());
    for (const wchar_t* taken : {L"00000001", L"00000002", L"0000000F"})
        ASSERT_TRUE(CreateDirectoryW((base / (L"~" + std::wstring(taken) + L"." + pid + L".trmpkg")).c_str(),
                                     nullptr));
    // The random numbers 1, 2, 3: the third name is made.
    static std::uint32_t next = 0;
    next = 0;
    EXPECT_EQ(narrow(TrmSetup::getTempPath([] { return ++next; })),
              narrow(String((base / (L"~00000003." + pid + L".trmpkg")).c_str())));
    EXPECT_EQ(next, 3u);

    // Always a taken name: sixteen tries, then the error.
    next = 0;
    std::uint32_t errorNr = 0;
    const std::string description = descriptionOf(
        []
        {
            TrmSetup::getTempPath(
                []
                {
                    ++next;
                    return 0xFu;
                });
        },
        &errorNr);
    EXPECT_EQ(next, 16u);
    EXPECT_EQ(description, "Unable to create temporary directory: " +
                               narrow(String((base / (L"~0000000F." + pid + L".trmpkg")).c_str())));
    EXPECT_EQ(errorNr, static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
}

TEST(TempFldTest, LastCopyOfTheRingRemovesTheFolder)
{
    auto* original = new TempFld_t;
    const std::wstring path = wide(original->getPath());
    writeFile(path + L"\\inside.txt", "x");
    CreateDirectoryW((path + L"\\sub").c_str(), nullptr);
    writeFile(path + L"\\sub\\deeper.txt", "y");
    auto* copy = new TempFld_t(*original);
    {
        TempFld_t another(*copy);
        EXPECT_EQ(wide(another.getPath()), path);
    }
    EXPECT_TRUE(exists(path));
    delete original;
    EXPECT_TRUE(exists(path + L"\\sub\\deeper.txt"));
    delete copy;
    EXPECT_FALSE(exists(path));
}

TEST(TempFldTest, RemovalIsRetriedAfterOneSecond)
{
    auto* folder = new TempFld_t;
    const std::wstring path = wide(folder->getPath());
    const std::wstring held = path + L"\\held.txt";
    HANDLE file = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::thread closer(
        [file]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            CloseHandle(file);
        });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(delete folder);
    const auto took = std::chrono::steady_clock::now() - start;
    closer.join();
    EXPECT_GE(took, std::chrono::milliseconds(990));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    EXPECT_FALSE(exists(path));
}

TEST(TempFldTest, SecondFailedRemovalLeavesTheDestructorUnlessUnwinding)
{
    std::wstring path;
    HANDLE file = INVALID_HANDLE_VALUE;
    const auto start = std::chrono::steady_clock::now();
    try
    {
        TempFld_t folder;
        path = wide(folder.getPath());
        file = CreateFileW((path + L"\\held.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    catch (const Exception& e)
    {
        EXPECT_NE(narrow(e.getMessage()).find("held.txt"), std::string::npos) << narrow(e.getMessage());
        path += L"!";
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(990));
    ASSERT_EQ(path.back(), L'!') << "the destructor raised nothing";
    path.pop_back();
    EXPECT_TRUE(exists(path));

    // The same failure while another error propagates is dropped.
    EXPECT_THROW(
        {
            TempFld_t again;
            CloseHandle(file);
            file = CreateFileW((wide(again.getPath()) + L"\\held.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, 0, nullptr);
            removeTree(path);
            path = wide(again.getPath());
            throw std::runtime_error("first");
        },
        std::runtime_error);
    CloseHandle(file);
    removeTree(path);
}

namespace
{

// The names a system check was asked about, and its answer.
std::vector<std::wstring> askedSystem;
bool systemAnswer = false;
bool recordingSystemCheck(ConstStringT<wchar_t> name)
{
    askedSystem.emplace_back(name.getData(), name.getLength());
    return systemAnswer;
}

} // namespace

// The registry tool is written only where the system folder has none of its own; the other tools always.
TEST(TempFldTest, WritesEveryToolResourceOfAModuleButASystemToolTheSystemHas)
{
    ToolCarrier carrier;
    ASSERT_NE(carrier.module, nullptr);
    for (const bool systemHasReg : {false, true})
    {
        SCOPED_TRACE(systemHasReg ? "the system folder has reg.exe" : "the system folder has no reg.exe");
        askedSystem.clear();
        systemAnswer = systemHasReg;
        TempFld_t folder;
        folder.loadFromRes(carrier.module, recordingSystemCheck);
        EXPECT_EQ(askedSystem, std::vector<std::wstring>{L"REG.EXE"});
        const std::wstring path = wide(folder.getPath());
        for (const wchar_t* name : {L"UNZIP.EXE", L"REG.EXE"})
        {
            const std::string bytes = carrier.resource(name);
            ASSERT_GT(bytes.size(), 1000u);
            EXPECT_EQ(bytes.substr(0, 2), "MZ");
            if (systemHasReg && std::wstring(name) == L"REG.EXE")
                EXPECT_FALSE(exists(path + L"\\" + name));
            else
                EXPECT_TRUE(readFile(path + L"\\" + name) == bytes) << narrow(String(name));
        }
        // The file system's names ignore case: the runner finds "unzip.exe".
        EXPECT_TRUE(exists(path + L"\\unzip.exe"));
        int files = 0;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
        do
        {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ++files;
        } while (FindNextFileW(find, &found));
        FindClose(find);
        EXPECT_EQ(files, systemHasReg ? 1 : 2);
    }
}

TEST(TempFldTest, SystemFolderCheckFindsOnlyFilesThere)
{
    // Every Windows, and Wine, has its registry tool in the system folder.
    EXPECT_TRUE(systemFolderHas(L"reg.exe"));
    EXPECT_TRUE(systemFolderHas(L"REG.EXE"));
    EXPECT_FALSE(systemFolderHas(L"no-such-tool.exe"));
    // A folder of that name is no program.
    EXPECT_FALSE(systemFolderHas(L"drivers"));
}

TEST(TempFldTest, ExistingToolFileIsAnError)
{
    ToolCarrier carrier;
    TempFld_t folder;
    const std::wstring path = wide(folder.getPath());
    writeFile(path + L"\\unzip.exe", "mine");
    std::uint32_t errorNr = 0;
    EXPECT_EQ(descriptionOf([&] { folder.loadFromRes(carrier.module); }, &errorNr),
              "Unable to open the temp file:UNZIP.EXE");
    EXPECT_EQ(errorNr, static_cast<std::uint32_t>(ERROR_FILE_EXISTS));
    EXPECT_EQ(readFile(path + L"\\unzip.exe"), "mine");
    try
    {
        folder.loadFromRes(carrier.module, L"UNZIP.EXE");
        FAIL();
    }
    catch (const ErrNoWithDescException& e)
    {
        EXPECT_EQ(narrow(e.getMessage()).substr(0, 54),
                  "Unable to open the temp file:UNZIP.EXE - Error nr: 80 ");
    }
}

TEST(TempFldTest, ModuleWithoutToolResourcesWritesNothing)
{
    TempFld_t folder;
    EXPECT_NO_THROW(folder.loadFromRes(GetModuleHandleW(L"kernel32.dll")));
    EXPECT_NO_THROW(folder.loadFromRes(GetModuleHandleW(nullptr)));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((wide(folder.getPath()) + L"\\*").c_str(), &found);
    int entries = 0;
    do
    {
        ++entries;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(entries, 2); // "." and ".."
}

TEST(TempFldTest, ProgramWritesItsOwnToolsAndItsFolderGoesWithIt)
{
    ToolCarrier carrier;
    const ChildRun::Result run = ChildRun::run(L"toolcarrier", L"");
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    std::string out;
    for (char c : run.out)
        if (c != '\r')
            out += c;
    const std::string path = out.substr(0, out.find('\n'));
    // The program runs elevated as this one does (Wine's programs are): the system's temporary folder.
    const std::string temp = narrow(runTemporaryFolder());
    EXPECT_EQ(path.substr(0, temp.size() + 1), temp + "~") << out;
    const std::string files = out.substr(path.size() + 1);
    // The system folder has its own registry tool: the carried one stays out of the tools folder.
    EXPECT_EQ(files.find("REG.EXE "), std::string::npos) << files;
    EXPECT_NE(files.find("UNZIP.EXE " + std::to_string(carrier.resource(L"UNZIP.EXE").size()) + "\n"),
              std::string::npos)
        << files;
    EXPECT_FALSE(exists(std::wstring(String(path.c_str()).cStr())));
}

TEST(TempFldTest, FoldersOfEndedRunsGoAtStartOthersStay)
{
    const UnelevatedThread unelevated;
    ASSERT_TRUE(unelevated.active());
    TestFolder base;
    TempVariables vars(base.path());
    // Process ids are multiples of four: 0xFFFFFFF3 names a run that no longer runs, for sure.
    const std::wstring ended = L"FFFFFFF3";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION running = {};
    std::wstring command = L"\"" + ChildRun::programPath(L"toolcarrier") + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &startup, &running));
    const struct Case
    {
        std::wstring name;
        bool folder;
        bool goes;
    } cases[] = {
        {L"~00000001." + ended + L".trmpkg", true, true},
        {L"~00000002." + hex8(GetCurrentProcessId()) + L".trmpkg", true, false},
        {L"~00000003." + hex8(running.dwProcessId) + L".trmpkg", true, false},
        {L"~0000000a." + ended + L".trmpkg", true, false},
        {L"~0000005." + ended + L".trmpkg", true, false},
        {L"~00000006." + ended + L".TRMPKG", true, false},
        {L"~00000007." + ended + L".trmpkgx", true, false},
        {L"~00000008." + ended + L".trmpkg", false, false},
    };
    for (const Case& c : cases)
    {
        if (c.folder)
        {
            ASSERT_TRUE(CreateDirectoryW((base / c.name).c_str(), nullptr));
            writeFile(base / c.name + L"\\tool.exe", "MZ");
            CreateDirectoryW((base / c.name + L"\\download").c_str(), nullptr);
            writeFile(base / c.name + L"\\download\\part.zip", "PK");
        }
        else
        {
            writeFile(base / c.name, "not a folder");
        }
    }
    // A folder whose file stays open elsewhere cannot go: it stays for the next run.
    const std::wstring held = base / (L"~00000009." + ended + L".trmpkg");
    ASSERT_TRUE(CreateDirectoryW(held.c_str(), nullptr));
    HANDLE file =
        CreateFileW((held + L"\\held.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    EXPECT_NO_THROW(TrmSetup::removeFoldersOfEndedRuns());

    for (const Case& c : cases)
        EXPECT_EQ(exists(base / c.name), !c.goes) << narrow(String(c.name.c_str()));
    EXPECT_TRUE(exists(held + L"\\held.txt"));
    CloseHandle(file);
    EXPECT_NO_THROW(TrmSetup::removeFoldersOfEndedRuns());
    EXPECT_FALSE(exists(held));
    TerminateProcess(running.hProcess, 0);
    WaitForSingleObject(running.hProcess, 10000);
    CloseHandle(running.hThread);
    CloseHandle(running.hProcess);
}

// Programs run from the folder with the installer's rights: only SYSTEM, the Administrators and the owner
// may add to it, whatever its parent allows.
TEST(TempFldTest, OnlySystemAdministratorsAndTheOwnerMayChangeTheFolder)
{
    TempFld_t folder;
    bool isProtected = false;
    PSID owner = nullptr;
    const std::vector<std::wstring> entries = allowedEntries(wide(folder.getPath()), &isProtected, &owner);
    // Everything below inherits: object and container inheritance (03), full control (001F01FF).
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr)
    {
        EXPECT_TRUE(isProtected);
        EXPECT_EQ(entries, (std::vector<std::wstring>{L"03 001F01FF S-1-5-18", L"03 001F01FF S-1-5-32-544",
                                                      L"03 001F01FF S-1-3-4"}));
        return;
    }
    // Wine keeps no access list: it maps it onto the file mode and reads back one of its own, which must
    // not grant anything to anybody else.
    wchar_t* ownerText = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(owner, &ownerText));
    const std::wstring ownerSid = ownerText;
    LocalFree(ownerText);
    ASSERT_FALSE(entries.empty());
    for (const std::wstring& entry : entries)
    {
        const std::wstring account = entry.substr(entry.rfind(L' ') + 1);
        EXPECT_TRUE(account == L"S-1-5-18" || account == L"S-1-5-32-544" || account == L"S-1-3-4" ||
                    account == ownerSid)
            << narrow(String(entry.c_str()));
    }
}

// An elevated run (Wine's runs are) makes its folders in the Windows folder's Temp, not in the user's own
// temporary folder, and only in a folder that it and its parents keep out of other accounts' reach; the
// folders of its ended runs are found there.
TEST(TempFldTest, AnElevatedRunMakesItsFoldersInTheSystemsTemporaryFolder)
{
    ASSERT_TRUE(runsElevated()) << "the tests run unelevated";
    wchar_t windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::wstring systemTemp = std::wstring(windows, length) + L"\\Temp\\";
    EXPECT_EQ(wide(runTemporaryFolder()), systemTemp);
    TestFolder base;
    TempVariables vars(base.path());
    {
        TempFld_t folder;
        const std::wstring path = wide(folder.getPath());
        ASSERT_EQ(path.substr(0, systemTemp.size()), systemTemp) << narrow(folder.getPath());
        EXPECT_EQ(path.find(L'\\', systemTemp.size()), std::wstring::npos);
        EXPECT_EQ(narrow(firstFolderOthersMayChange(folder.getPath().getConstStr(),
                                                    elevatedOnlyAccountSid().getConstStr())),
                  "");
    }
    // Process ids are multiples of four: 0xFFFFFFF3 names a run that no longer runs.
    const std::wstring ended = systemTemp + L"~00000001.FFFFFFF3.trmpkg";
    ASSERT_TRUE(CreateDirectoryW(ended.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    writeFile(ended + L"\\tool.exe", "MZ");
    EXPECT_NO_THROW(TrmSetup::removeFoldersOfEndedRuns());
    EXPECT_FALSE(exists(ended));

    // The same program acting as a run that is not elevated: the user's folder.
    const UnelevatedThread unelevated;
    ASSERT_TRUE(unelevated.active());
    TempFld_t folder;
    EXPECT_EQ(wide(folder.getPath()).substr(0, base.path().size() + 2), base.path() + L"\\~");
}
