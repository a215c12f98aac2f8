// Requests planned in process: the package lookup by reference text, and uninstall-all with nothing
// installed on request.
#include <gtest/gtest.h>

#include "framework/core/Exception.h"
#include "framework/core/tests/MemoryStreamForTests.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/tests/InstallerTestSupport.h"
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
    installer.runCommand(Installer_t::cmdUninstallAll, Installer_t::Names());
    EXPECT_EQ(installer.getLocal().packages.getCount(), 0u);
    // The state file went with the last package; a file the installer did not write keeps the folder.
    EXPECT_FALSE(fs::exists(folder / L"packages.inf"));
    EXPECT_TRUE(fs::exists(folder / L"keep.txt"));
    setSolverLogSink(previous);
}

} // namespace
