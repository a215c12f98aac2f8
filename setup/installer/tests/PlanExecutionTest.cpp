// Plan execution pieces in process: the script environment seen by a real child, the owner window of the
// elevation launcher, how the launcher is started, the later-install search, the plan's work counts, script
// steps with kind none and the download percentage of a plan whose files are all empty.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "framework/platform/Process.h"
#include "framework/platform/ProgressMonitor.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/PlanSupport.h"
#include "setup/installer/tests/InstallerTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

// Same signature as the helper in the support header, which the using directive also brings in.
// Calls below are not ambiguous, because lookup inside the unnamed namespace finds this one first
// and stops.
PackageID_t pid(const wchar_t* name, const wchar_t* version)
{
    return PackageID_t(String(name), String(version));
}

// Keeps the order of the list, so a step's place in the braces is its position in the plan,
// counted from 0. Only action and package are set; the other members of an item keep their
// defaults.
Solver_t::Plan planOf(std::initializer_list<std::pair<Solver_t::Action, PackageID_t>> steps)
{
    Solver_t::Plan plan;
    for (const auto& step : steps)
    {
        Solver_t::ActionItemSt_t item;
        item.action = step.first;
        item.package = step.second;
        plan.steps.add(item);
    }
    return plan;
}

// Create and truncate together let a test build several installers on the same name, one after the
// other, each starting with an empty file.
RefCntPtr<ISeqFileHandle> fileOutput(const ScratchFolder& folder, const wchar_t* name)
{
    return getFileService().openSeqFile(String(folder.text() + L'\\' + name).getConstStr(),
                                        WindowsFileService::fileOpenWrite,
                                        WindowsFileService::openCreate | WindowsFileService::openTruncate);
}

// Keeps one environment variable as it was around a test.
class SavedVariable
{
public:
    // Reads the value at construction, so it must be built before the test's first change to the
    // variable. Restoring in the destructor also covers a test that leaves early through a failed
    // ASSERT.
    explicit SavedVariable(const wchar_t* variable) : name(variable)
    {
        // Windows limits a variable to 32767 characters, so the value fits together with its
        // terminating null and n is its length, not a required size.
        wchar_t buffer[32768];
        const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
        present = n != 0;
        value.assign(buffer, n);
    }
    // A null value removes the variable, which undoes a test that set one that was not there
    // before.
    ~SavedVariable() { SetEnvironmentVariableW(name, present ? value.c_str() : nullptr); }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals passed
    // here do.
    const wchar_t* name;
    bool present;
    std::wstring value;
};

// Records the progress lines a monitor would print: "+<fraction>" and "<code><text>".
class RecordingMonitor : public ProgressMonitor
{
public:
    // The fraction in thousandths.
    void reportStep(const Action&) override
    {
        // Rounding to whole thousandths makes the lines comparable as text: one of three steps
        // gives +333, two give +667 and the end gives +1000.
        lines.push_back("+" + std::to_string(std::lround(getProgress() * 1000.0f)));
    }
    void reportState(const Action& action) override
    {
        // Code and text can each be null and then add nothing. Code "W" with text "a" is recorded
        // as "Wa".
        const ActionDesc desc = getActionDesc(&action);
        std::string line = desc.code != nullptr ? *desc.code : "";
        if (desc.text != nullptr)
            line += utf8(String(desc.text));
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

// The folder belongs to the fixture, so it outlives the locals of a test body: installers and
// their open output files are gone before the folder is removed.
class PlanExecutionTest : public ::testing::Test
{
protected:
    ScratchFolder scratch;
};

// The child's variables as "set" lists them, by upper-case name (each name must appear once).
std::map<std::string, std::string> childEnvironment(Installer_t& installer, const ScratchFolder& scratch)
{
    // The batch writes the list itself (its own redirection, as package scripts do).
    writeFile(scratch / L"env.bat", "@set >\"%~1\"\r\n");
    {
        // The environment has to be complete before start, since a child receives it when it is
        // created. The list is read only after wait has returned, when the batch has finished
        // writing it.
        Process child(String(scratch.text() + L"\\env.bat"));
        installer.buildScriptEnvironment(child);
        child.arg(String(scratch.text() + L"\\env.txt"));
        child.start();
        EXPECT_EQ(child.wait(), 0u);
    }
    const std::string text = readFile(scratch / L"env.txt");
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < text.size())
    {
        // A last line without a line feed runs to the end of the text; start then moves past the
        // size and ends the loop.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first '=' separates name and value, so a value may hold more of them. Lines
        // with no '=' or with nothing before it are not taken as variables.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        std::string name = line.substr(0, eq);
        // Windows compares variable names without case, but a block could still carry both "Path"
        // and "PATH". Folding ASCII letters makes such a pair meet under one key, where the count
        // check reports it.
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(values.count(name), 0u) << "twice: " << name;
        values[name] = line.substr(eq + 1);
    }
    return values;
}

TEST_F(PlanExecutionTest, ScriptEnvironmentPutsToolsFirstAndReplacesInheritedValuesInAnyCase)
{
    // The lower-case "installdir" saves and restores the same variable as "INSTALLDIR", as the
    // system ignores case in these names.
    SavedVariable path(L"PATH"), mode(L"INSTALLMODE"), dir(L"installdir");
    // The full path of the running test executable, which the RM and NEXTUPDATE commands are
    // expected to name in quotes.
    const std::string program = []
    {
        wchar_t buffer[MAX_PATH];
        return utf8(String(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH)));
    }();
    struct Case
    {
        const wchar_t* pathName; // how the inherited PATH is spelled; null: none
        const wchar_t* pathValue;
        bool reinstall;
        const char* expectedTail; // what follows the tools folder and ';'
        const char* mode;
    };
    // No PATH at all, one spelled "Path" with two folders, and one in upper case combined with
    // reinstall mode.
    const Case cases[] = {
        {nullptr, nullptr, false, "", "normal"},
        {L"Path", L"C:\\windows\\system32;C:\\windows", false, "C:\\windows\\system32;C:\\windows", "normal"},
        {L"PATH", L"C:\\x", true, "C:\\x", "reinstall"},
    };
    for (const Case& c : cases)
    {
        // Removed first so that the null case really runs without a PATH and the other cases add
        // the name anew in their own spelling.
        SetEnvironmentVariableW(L"PATH", nullptr);
        if (c.pathName != nullptr)
            SetEnvironmentVariableW(c.pathName, c.pathValue);
        // Inherited values the installer has to replace. If it added its own beside them, the
        // child would list a name twice or show "inherited".
        SetEnvironmentVariableW(L"installmode", L"inherited");
        SetEnvironmentVariableW(L"INSTALLDIR", L"inherited");
        Installer_t installer(false, String(L"C:\\R&D folder"), fileOutput(scratch, L"child.txt"));
        installer.setReinstallMode(c.reinstall);
        std::map<std::string, std::string> env = childEnvironment(installer, scratch);
        SetEnvironmentVariableW(L"PATH", nullptr);
        const std::string tools = utf8(installer.getTools().getPath());
        // The separator is there even when nothing was inherited: without a PATH the value is the
        // tools folder followed by a lone ';'.
        EXPECT_EQ(env["PATH"], tools + ";" + c.expectedTail);
        EXPECT_EQ(env["INSTALLDIR"], "C:\\R&D folder");
        EXPECT_EQ(env["INSTALLMODE"], c.mode);
        // The space at the end is part of the expected value.
        EXPECT_EQ(env["RM"], "\"" + program + "\" --rm ");
        EXPECT_EQ(env["NEXTUPDATE"],
                  "\"" + program + "\" --appendLine \"C:\\R&D folder\\uninstall\\schupdate\"");
    }
}

TEST_F(PlanExecutionTest, ParentWindowIsReadAsHexadecimalFromTheFirstCharacter)
{
    SavedVariable saved(L"TRMINSTALL_HWND");
    Installer_t installer(false, scratch.text(), fileOutput(scratch, L"child.txt"));
    // Reading stops at the first character that is not a hexadecimal digit: "ff00zz" gives 0xFF00,
    // and "0x1A2B" gives 0 because only the leading 0 is taken before the 'x'. Unset, empty or no
    // leading digit also gives 0, meaning no window.
    const struct
    {
        const wchar_t* value;
        std::uintptr_t window;
    } cases[] = {{nullptr, 0},        {L"1A2B", 0x1A2B}, {L"1a2b", 0x1A2B}, {L"0x1A2B", 0},
                 {L"ff00zz", 0xFF00}, {L"", 0},          {L"xyz", 0}};
    for (const auto& c : cases)
    {
        // One installer serves all the cases, so the variable must be read at each call and not
        // remembered from construction.
        SetEnvironmentVariableW(L"TRMINSTALL_HWND", c.value);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(installer.getParentWindow()), c.window)
            << (c.value ? utf8(String(c.value)) : "unset");
    }
    // The name is found in any case, and "10" is read as sixteen, not ten.
    SetEnvironmentVariableW(L"trminstall_hwnd", L"10");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(installer.getParentWindow()), 0x10u);
}

// Counts the COM initialisations and releases of the thread it is registered on.
class InitializeSpy final : public IInitializeSpy
{
public:
    // The cookie identifies this registration and is needed to end it. A registration applies to
    // the calling thread only, so the spy must be built and destroyed on the thread that starts
    // the launcher.
    InitializeSpy() { registered = CoRegisterInitializeSpy(this, &cookie) == S_OK; }
    InitializeSpy(const InitializeSpy&) = delete;
    InitializeSpy& operator=(const InitializeSpy&) = delete;
    ~InitializeSpy()
    {
        // COM holds a pointer to this object until the revocation, so it has to happen before the
        // object goes away.
        if (registered)
            CoRevokeInitializeSpy(cookie);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        *out = riid == __uuidof(IUnknown) || riid == __uuidof(IInitializeSpy) ? this : nullptr;
        return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts, because the object lives on the stack: its scope ends its life, and Release
    // must never delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Called before COM has decided the outcome, so an attempt that fails is recorded as well.
    HRESULT STDMETHODCALLTYPE PreInitialize(DWORD mode, DWORD) override
    {
        modes.push_back(mode);
        return S_OK;
    }
    // What is returned here becomes the result of CoInitializeEx for its caller, so it is passed
    // on unchanged.
    HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD, DWORD) override { return result; }
    HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD) override
    {
        ++releases;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override { return S_OK; }

    bool registered = false;
    std::vector<DWORD> modes;
    int releases = 0;

private:
    ULARGE_INTEGER cookie{};
};

// The launcher missing (the real build carries none): the shell is asked to show no message box, which an
// unattended run would wait on for good (Wine's attempt to show one leaves its own error, an invalid window,
// in place of the missing file's), and COM is initialised apartment-threaded for the call and released
// after it. A thread that has COM in another mode keeps it.
TEST_F(PlanExecutionTest, LauncherStartsWithoutDialogsAndWithComForTheCall)
{
    const String batch(scratch.text() + L"\\adminInstall.bat");
    for (const bool threadHasCom : {false, true})
    {
        SCOPED_TRACE(threadHasCom ? "COM there before" : "no COM before");
        if (threadHasCom)
        {
            // S_OK, not S_FALSE, also proves that the thread had no COM before and that the round
            // without it left none behind.
            ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        }
        Installer_t installer(false, scratch.text(), fileOutput(scratch, L"child.txt"));
        installer.resetAdminScript();
        writeFile(scratch / L"adminInstall.bat", "@echo admin\r\n");
        // A new log for each round, so a message from the first cannot satisfy the check in the
        // second.
        LogLines log;
        {
            // The inner block limits the spy to the launcher call; the test's own COM calls before
            // and after it are not counted.
            InitializeSpy spy;
            ASSERT_TRUE(spy.registered);
            installer.runAdminScripts();
            EXPECT_EQ(spy.modes.size(), 1u);
            if (!spy.modes.empty())
            {
                // Other flags may be combined with the mode, so only the threading bits are
                // compared. Apartment-threaded is 2 and multithreaded 0, so the masked value must
                // be 2.
                EXPECT_EQ(spy.modes[0] & (COINIT_APARTMENTTHREADED | COINIT_MULTITHREADED),
                          static_cast<DWORD>(COINIT_APARTMENTTHREADED));
            }
            // On a multithreaded thread the apartment-threaded request fails, and a failed
            // initialisation must not be released: doing so would take away the COM the thread
            // already had.
            EXPECT_EQ(spy.releases, threadHasCom ? 0 : 1);
        }
        // Error 2 is the system's "file not found". The failed start is logged and does not leave
        // runAdminScripts as an exception, and the batch file stays in place.
        EXPECT_TRUE(log.has("Unable to start process '" + utf8(batch) + "' Error nr: 2 - ")) << log.text();
        EXPECT_TRUE(fs::exists(scratch / L"adminInstall.bat"));
        if (threadHasCom)
        {
            // Still there: a second initialisation in the same mode only counts.
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
            // One release for the S_FALSE call just made, which also counts, and one for the
            // initialisation at the top of the round.
            CoUninitialize();
            CoUninitialize();
        }
    }
}

// The search includes the step it starts on: from 3, "foo" is found in both directions. Position 4
// is one past the end and finds nothing. "foo" at 0 and "baz" at 2 are uninstall steps and do not
// match, and names compare whole and with case.
TEST_F(PlanExecutionTest, InstalledLaterFindsOnlyInstallStepsOfTheExactName)
{
    const Solver_t::Plan plan = planOf({{Solver_t::Action::uninstall, pid(L"foo", L"1.0")},
                                        {Solver_t::Action::install, pid(L"bar", L"1.0")},
                                        {Solver_t::Action::uninstall, pid(L"baz", L"1.0")},
                                        {Solver_t::Action::install, pid(L"foo", L"2.0")}});
    using Direction = Installer_t::PlanIterator::Direction;
    using enum Installer_t::PlanIterator::Direction;
    const struct
    {
        std::size_t position;
        Direction direction;
        const wchar_t* name;
        bool expected;
    } cases[] = {
        {1, forward, L"foo", true},   {3, forward, L"foo", true},  {4, forward, L"foo", false},
        {1, forward, L"Foo", false},  {1, forward, L"fo", false},  {0, forward, L"baz", false},
        {0, forward, L"bar", true},   {2, forward, L"bar", false}, {2, backward, L"bar", true},
        {0, backward, L"foo", false}, {3, backward, L"foo", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Installer_t::isInstalledLater(Installer_t::PlanIterator{c.position, &plan, c.direction},
                                                String(c.name)),
                  c.expected)
            << c.position << (c.direction == forward ? " forward " : " backward ") << utf8(String(c.name));
}

// The 7 MiB archive of the folder package must not be counted, while its 1 MiB extra is. The start
// step for web must add nothing, or its 4 MiB and its install would count twice.
TEST_F(PlanExecutionTest, WorkCountsTakeArchivesOnlyFromHttpSourcesAndExtrasFromAll)
{
    Installer_t installer(false, scratch.text(), fileOutput(scratch, L"child.txt"));
    PackageRecord_t web;
    web.size = 3u << 20;
    web.script(ScriptKind::postInstall) = String(L"post.bat");
    PackageDownloadRef_t extra;
    extra.size = 1u << 20;
    web.downloads.add(extra);
    PackageRecord_t folder;
    folder.size = 7u << 20;
    folder.downloads.add(extra);
    PackageRecord_t installed;
    installed.script(ScriptKind::preUninstall) = String(L"pre.bat");
    installer.getRemote().addPackage(pid(L"web", L"1"), web, String(L"http://host/repo"));
    installer.getRemote().addPackage(pid(L"folder", L"1"), folder, String(L"C:\\repo"));
    installer.getLocal().packages.insert(pid(L"old", L"1"), installed);

    const Solver_t::Plan plan = planOf({{Solver_t::Action::uninstall, pid(L"old", L"1")},
                                        {Solver_t::Action::install, pid(L"web", L"1")},
                                        {Solver_t::Action::install, pid(L"folder", L"1")},
                                        {Solver_t::Action::start, pid(L"web", L"1")}});
    // Starting at 9, which is none of the expected results, shows up a count that the call leaves
    // unset or only adds to.
    std::uint32_t d = 9, r = 9, p = 9, i = 9, u = 9;
    installer.countPlanWork(plan, d, r, p, i, u);
    EXPECT_EQ(d, 5u); // 3 + 1 MiB for web, 1 MiB of extras for the folder package
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(p, 1u);
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(u, 1u);
}

TEST_F(PlanExecutionTest, ScriptStepsOfKindNoneShowTheWaitCodePerItemAndRunNothing)
{
    Installer_t installer(false, scratch.text(), fileOutput(scratch, L"child.txt"));
    PackageRecord_t record;
    // Names a file that does not exist, so an attempt to run it could not pass unnoticed as a
    // normal script run.
    record.script(ScriptKind::uninstall) = String(L"missing.bat");
    installer.getLocal().packages.insert(pid(L"b", L"1"), record);
    const Solver_t::Plan plan = planOf({{Solver_t::Action::install, pid(L"a", L"1")},
                                        {Solver_t::Action::uninstall, pid(L"b", L"1")},
                                        {Solver_t::Action::start, pid(L"c", L"1")}});
    // Handed to no call: it receives the lines by existing while the plan runs, so it must be
    // built before runScripts.
    RecordingMonitor monitor;
    installer.runScripts(plan, ScriptKind::none, ScriptKind::none);
    // The start step shows no wait line but still moves the progress, so three steps end at +1000.
    const std::vector<std::string> expected = {"Wa", "+333", "Wb", "+667", "+1000"};
    EXPECT_EQ(monitor.lines, expected);
    // A record or a script that is not there runs nothing and counts as success.
    EXPECT_EQ(installer.runScript(pid(L"a", L"1"), ScriptKind::install), 0);
    EXPECT_EQ(installer.runScript(pid(L"b", L"1"), ScriptKind::postInstall), 0);
}

TEST_F(PlanExecutionTest, DownloadOfAPlanOfEmptyFilesEndsAtOneHundredPercent)
{
    writeFile(scratch / L"repo\\empty.zip", "");
    writeFile(scratch / L"repo\\extra.bin", "");
    fs::create_directories(scratch / L"target");
    Installer_t installer(false, scratch.text(), fileOutput(scratch, L"child.txt"));
    PackageRecord_t record;
    record.location = String(L"empty.zip");
    record.md5 = String(L"d41d8cd98f00b204e9800998ecf8427e");
    PackageDownloadRef_t extra;
    extra.url = String(scratch.text() + L"\\repo\\extra.bin");
    extra.target = String(L"extra.bin");
    extra.md5 = record.md5;
    record.downloads.add(extra);
    installer.getRemote().addPackage(pid(L"zero", L"1"), record, String(scratch.text() + L"\\repo"));
    const Solver_t::Plan plan = planOf({{Solver_t::Action::install, pid(L"zero", L"1")}});
    RecordingMonitor monitor;
    installer.downloadPlan(String(scratch.text() + L"\\target"), plan, true);
    // The percentage with nothing to count: every step is at 100 %.
    std::vector<std::string> steps;
    for (const std::string& line : monitor.lines)
        if (line[0] == '+')
            steps.push_back(line);
    // Without this the loop below would pass when no progress was reported at all.
    ASSERT_FALSE(steps.empty());
    for (const std::string& step : steps)
        EXPECT_EQ(step, "+1000");
    EXPECT_TRUE(fs::exists(scratch / L"target\\empty.zip"));
    // An extra is stored under package name, '_', version, '.' and its target, here zero, 1 and
    // extra.bin; the archive keeps the name from its location.
    EXPECT_TRUE(fs::exists(scratch / L"target\\zero_1.extra.bin"));
}

TEST_F(PlanExecutionTest, SourceLongerThanDeclaredFailsWithoutWritingBeyondTheDeclaredSize)
{
    // Larger than one read block, as a source that does not end would be.
    writeFile(scratch / L"big.bin", std::string(3u << 20, 'x'));
    Installer_t installer(false, scratch.text(), fileOutput(scratch, L"child.txt"));
    const String target(scratch.text() + L"\\copy.bin");
    // The source has 3145728 bytes against 10 declared, and the failure must be the size error in
    // particular.
    EXPECT_THROW(installer.downloadFile(10, String(scratch.text() + L"\\big.bin"), target,
                                        String(L"d41d8cd98f00b204e9800998ecf8427e")),
                 errorPackageDownloadSizeMismatch);
    // file_size throws when the file is missing, so the target must also have been created.
    EXPECT_LE(fs::file_size(scratch / L"copy.bin"), 10u);
}

TEST_F(PlanExecutionTest, ControlCharactersInAnExtraUrlStopThePlanBeforeAnyDownloadOrProgressLine)
{
    writeFile(scratch / L"repo\\extra.bin", "");
    fs::create_directories(scratch / L"target");
    Installer_t installer(false, scratch.text(), fileOutput(scratch, L"child.txt"));
    const String url(scratch.text() + L"\\repo\\extra.bin");
    const String md5(L"d41d8cd98f00b204e9800998ecf8427e");
    const auto recordWithExtra = [&](const String& extraUrl)
    {
        PackageRecord_t record;
        PackageDownloadRef_t extra;
        extra.url = extraUrl;
        extra.target = String(L"extra.bin");
        extra.md5 = md5;
        record.downloads.add(extra);
        return record;
    };
    // The good package comes first in the plan: if URLs were checked step by step, its extra would
    // already be in the target folder when the bad one was reached.
    installer.getRemote().addPackage(pid(L"good", L"1"), recordWithExtra(url),
                                     String(scratch.text() + L"\\repo"));
    // Printed as it stands, the line break in this URL would end the progress line early and let
    // "M0" begin a line of its own.
    installer.getRemote().addPackage(pid(L"bad", L"1"), recordWithExtra(String(url + L"\r\nM0")),
                                     String(scratch.text() + L"\\repo"));
    const Solver_t::Plan plan = planOf(
        {{Solver_t::Action::install, pid(L"good", L"1")}, {Solver_t::Action::install, pid(L"bad", L"1")}});
    RecordingMonitor monitor;
    EXPECT_THROW(installer.downloadPlan(String(scratch.text() + L"\\target"), plan, false), Exception);
    EXPECT_TRUE(monitor.lines.empty()) << monitor.lines.size();
    EXPECT_TRUE(fs::is_empty(scratch / L"target"));
}

} // namespace
