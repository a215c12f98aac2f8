// Requests planned in process: the package lookup by reference text, uninstall-all with nothing installed
// on request, and an update that passes over a package the dependency search gives up on (and tries it
// once more after a later package's update, not when nothing was planned after it).
#include <gtest/gtest.h>

#include "framework/core/Exception.h"
#include "framework/core/tests/MemoryStreamForTests.h"
#include "framework/platform/StdLogOutput.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/tests/InstallerTestSupport.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverLog.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

struct LookupCase
{
    const wchar_t* text;
    const wchar_t* version; // null: none found
};

class FindPackageTest : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(FindPackageTest, SelectsTheNewestMatchingVersionOfTheName)
{
    Repository_t repo;
    for (const wchar_t* version : {L"1.0", L"2.0", L"3.0"})
        repo.addPackage(pid(L"foo", version), PackageRecord_t(), String(L"C:\\repo"));
    repo.addPackage(pid(L"foobar", L"9.0"), PackageRecord_t(), String(L"C:\\repo"));
    repo.addPackage(pid(L"fo", L"9.0"), PackageRecord_t(), String(L"C:\\repo"));

    const PackageMap_t::Pair* entry = Installer_t::findPackage(repo, ConstStringT<wchar_t>(GetParam().text));
    if (GetParam().version == nullptr)
    {
        EXPECT_EQ(entry, nullptr);
        return;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(utf8(entry->key.name), "foo");
    EXPECT_EQ(utf8(entry->key.version), utf8(String(GetParam().version)));
}

INSTANTIATE_TEST_SUITE_P(References, FindPackageTest,
                         ::testing::Values(LookupCase{L"foo", L"3.0"}, LookupCase{L"foo (= 1.0)", L"1.0"},
                                           LookupCase{L"foo (< 3.0)", L"2.0"},
                                           LookupCase{L"foo (<= 1.0)", L"1.0"},
                                           LookupCase{L"foo (> 3.0)", nullptr},
                                           LookupCase{L"foo (<> 3.0)", L"2.0"}, LookupCase{L"Foo", nullptr},
                                           LookupCase{L"foob", nullptr}, LookupCase{L"bar", nullptr}));

TEST(FindPackage, UnparsableTextRaisesTheParserError)
{
    Repository_t repo;
    repo.addPackage(pid(L"foo", L"1.0"), PackageRecord_t(), String(L"C:\\repo"));
    EXPECT_THROW(Installer_t::findPackage(repo, ConstStringT<wchar_t>(L"foo (>= 1.0")), Exception);
}

// The solver's records are not needed here.
struct QuietSolverLog : ISolverLogSink
{
    bool isEnabled(int) override { return false; }
    void write(int, const char*, int, const String&) override {}
};

TEST(UninstallAll, WithNothingInstalledOnRequestTheDropUnneededPlanningRemovesEverything)
{
    QuietSolverLog quiet;
    ISolverLogSink* previous = setSolverLogSink(&quiet);
    ScratchFolder folder;
    {
        RepositoryL_t state(String(folder.text() + L"\\uninstall"));
        PackageRecord_t needsLib;
        needsLib.depends.add(PackageReference_t::parse(String(L"lib")));
        state.packages.insert(pid(L"app", L"1.0"), needsLib);
        state.packages.insert(pid(L"lib", L"1.0"), PackageRecord_t());
        CorvaneTest::MemoryStream* memory = new CorvaneTest::MemoryStream();
        RefCntPtr<ISeqFileHandle> out(memory);
        state.save(out);
        writeFile(folder / L"packages.inf", memory->written);
    }
    writeFile(folder / L"keep.txt", "not the installer's");

    Installer_t installer(false, folder.text(), RefCntPtr<ISeqFileHandle>(new CorvaneTest::MemoryStream()));
    installer.runCommand(Installer_t::Command::uninstallAll, Installer_t::Names());
    EXPECT_EQ(installer.getLocal().packages.getCount(), 0u);
    // The state file went with the last package; a file the installer did not write keeps the folder.
    EXPECT_FALSE(fs::exists(folder / L"packages.inf"));
    EXPECT_TRUE(fs::exists(folder / L"keep.txt"));
    setSolverLogSink(previous);
}

PackageReference_t parsed(const wchar_t* text)
{
    return PackageReference_t::parse(String(text));
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// viewer 2.0 and the scheduled suite need sixteen independent libraries and both codec and filter, and every
// codec conflicts with every filter: no state holds either, but the search only learns it by trying the
// subsets of the libraries, and gives up at its state budget. player 2.0 needs the libraries and output:
// output 1.0 conflicts with it and output 2.0 needs mixer and tuner, which need each other; its search gives
// up too. editor has a plain newer version.
class UpdateWithHardTargets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousSink = setSolverLogSink(&quiet);
        const String source = repoFolder.text();
        Repository_t repo;
        PackageRecord_t hard;
        for (int i = 100; i < 116; ++i)
        {
            const std::wstring name = L"lib" + std::to_wstring(i);
            repo.addPackage(pid(name.c_str(), L"1.0"), PackageRecord_t(), source);
            hard.depends.add(parsed(name.c_str()));
        }
        hard.depends.add(parsed(L"codec"));
        hard.depends.add(parsed(L"filter"));
        repo.addPackage(pid(L"viewer", L"2.0"), hard, source);
        repo.addPackage(pid(L"suite", L"1.0"), hard, source);
        PackageRecord_t player;
        for (std::size_t i = 0; i < 16; ++i)
            player.depends.add(hard.depends[i]);
        player.depends.add(parsed(L"output"));
        repo.addPackage(pid(L"player", L"2.0"), player, source);
        PackageRecord_t output1;
        PackageRecord_t output2;
        output1.conflicts.add(parsed(L"player (= 2.0)"));
        output2.depends.add(parsed(L"mixer"));
        repo.addPackage(pid(L"output", L"1.0"), output1, source);
        repo.addPackage(pid(L"output", L"2.0"), output2, source);
        PackageRecord_t mixer;
        PackageRecord_t tuner;
        mixer.depends.add(parsed(L"tuner"));
        tuner.depends.add(parsed(L"mixer"));
        repo.addPackage(pid(L"mixer", L"1.0"), mixer, source);
        repo.addPackage(pid(L"tuner", L"1.0"), tuner, source);
        PackageRecord_t codec;
        codec.conflicts.add(parsed(L"filter"));
        for (const wchar_t* version : {L"1.0", L"2.0"})
        {
            repo.addPackage(pid(L"codec", version), codec, source);
            repo.addPackage(pid(L"filter", version), PackageRecord_t(), source);
        }
        repo.addPackage(pid(L"editor", L"2.0"), PackageRecord_t(), source);
        CorvaneTest::MemoryStream* index = new CorvaneTest::MemoryStream();
        const RefCntPtr<ISeqFileHandle> indexOut(index);
        repo.save(indexOut);
        writeFile(repoFolder / L"packages.inf", index->written);
        writeFile(folder / L"sources.inf", utf8(source) + "\r\n");

        RepositoryL_t state(String(folder.text() + L"\\uninstall"));
        state.packages.insert(pid(L"viewer", L"1.0"), PackageRecord_t());
        state.packages.insert(pid(L"editor", L"1.0"), PackageRecord_t());
        state.packages.insert(pid(L"player", L"1.0"), PackageRecord_t());
        state.manualPkgs.insert(String(L"viewer"));
        state.manualPkgs.insert(String(L"editor"));
        state.manualPkgs.insert(String(L"player"));
        state.postponed.insert(String(L"suite"));
        CorvaneTest::MemoryStream* memory = new CorvaneTest::MemoryStream();
        const RefCntPtr<ISeqFileHandle> stateOut(memory);
        state.save(stateOut);
        writeFile(folder / L"packages.inf", memory->written);
    }
    void TearDown() override { setSolverLogSink(previousSink); }

    QuietSolverLog quiet;
    ISolverLogSink* previousSink = nullptr;
    ScratchFolder folder;
    ScratchFolder repoFolder;
};

// The world itself: should the solver learn to refuse these targets at once, the update test below would no
// longer reach the budget.
TEST_F(UpdateWithHardTargets, TheSearchGivesUpOnEachTargetAlone)
{
    Installer_t installer(false, folder.text(), RefCntPtr<ISeqFileHandle>(new CorvaneTest::MemoryStream()));
    installer.loadLocal(folder.text());
    installer.loadSources();
    for (const wchar_t* target : {L"viewer (> 1.0)", L"suite", L"player (> 1.0)"})
    {
        Solver_t solver;
        solver.getRequiredNames().insertAll(installer.getLocal().manualPkgs);
        Solver_t::Plan plan;
        plan.state = installer.getLocal().rankUpdates(installer);
        EXPECT_THROW(
            Solver_t::createInstallPlan(parsed(target), solver, installer, plan, Solver_t::Action::install),
            SolverLimitException_t)
            << utf8(String(target));
    }
}

TEST_F(UpdateWithHardTargets, UpdatePassesOverThemAndUpdatesTheRest)
{
    LogLines log;
    Installer_t installer(false, folder.text(), RefCntPtr<ISeqFileHandle>(new CorvaneTest::MemoryStream()));
    ASSERT_NO_THROW(installer.runCommand(Installer_t::Command::update, Installer_t::Names()));
    std::string installed;
    for (PackageMap_t::Iterator it = installer.getLocal().packages.getFwIter(); it.hasItems();)
        installed += utf8(it.getNext().key.toString()) + ";";
    EXPECT_EQ(installed, "editor 2.0;player 1.0;viewer 1.0;");
    EXPECT_NE(installer.getLocal().postponed.find(String(L"suite")), nullptr);
    EXPECT_EQ(installer.getLocal().manualPkgs.find(String(L"suite")), nullptr);
    const std::string gaveUp = "Dependency search gave up after 20001 states without finding a plan";
    // viewer's search is tried again once editor's update has changed the state, and gives up again.
    EXPECT_EQ(occurrences(log.text(), "No plan for package: viewer (> 1.0) (" + gaveUp + ")"), 2u);
    EXPECT_TRUE(log.has("No plan for package: suite (" + gaveUp + ")"));
    // The packages that need each other in its reach are named on the same line.
    EXPECT_TRUE(log.has("No plan for package: player (> 1.0) (" + gaveUp +
                        ", because: 'mixer 1.0' and 'tuner 1.0' need each other)"));
}

// A package with no newer version is an answer of its own: one info line for it, and the update goes on.
TEST_F(UpdateWithHardTargets, ASecondUpdateFindsNothingNewerForWhatTheFirstUpdated)
{
    Installer_t first(false, folder.text(), RefCntPtr<ISeqFileHandle>(new CorvaneTest::MemoryStream()));
    ASSERT_NO_THROW(first.runCommand(Installer_t::Command::update, Installer_t::Names()));
    LogLines log;
    Installer_t second(false, folder.text(), RefCntPtr<ISeqFileHandle>(new CorvaneTest::MemoryStream()));
    ASSERT_NO_THROW(second.runCommand(Installer_t::Command::update, Installer_t::Names()));
    const std::string& text = log.text();
    const std::string line = "No updates for package: editor (> 2.0)";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("No updates for package: viewer"), std::string::npos) << text;
    // Nothing was planned after it: its search is not spent again.
    EXPECT_EQ(occurrences(text, "No plan for package: viewer (> 1.0)"), 1u);
}

// The update pass of an install request (i with u) passes over them in the same way.
TEST_F(UpdateWithHardTargets, InstallWithUpdatePassesOverThemToo)
{
    LogLines log;
    Installer_t installer(false, folder.text(), RefCntPtr<ISeqFileHandle>(new CorvaneTest::MemoryStream()));
    installer.setUpdateManual(true);
    const ConstStringT<wchar_t> names[] = {ConstStringT<wchar_t>(L"editor")};
    ASSERT_NO_THROW(installer.runCommand(Installer_t::Command::install, Installer_t::Names(names, 1)));
    std::string installed;
    for (PackageMap_t::Iterator it = installer.getLocal().packages.getFwIter(); it.hasItems();)
        installed += utf8(it.getNext().key.toString()) + ";";
    EXPECT_EQ(installed, "editor 2.0;player 1.0;viewer 1.0;");
    EXPECT_TRUE(log.has("No plan for package: viewer (> 1.0) (Dependency search gave up after 20001 states "
                        "without finding a plan)"));
}

} // namespace
