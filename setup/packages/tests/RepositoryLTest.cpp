// RepositoryL_t: scripts copied into the uninstall folder and removed with their package, script names
// that would leave the folder refused, removal errors logged one per file, manualPkgs pruned on save but for
// the marks of packages a plan has yet to bring back.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/Exception.h"
#include "framework/platform/tests/FileTestFolder.h"
#include "setup/packages/RepositoryL_t.h"
#include "setup/packages/TakenNames_t.h"
#include "setup/packages/tests/RepositoryTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;
using CorvaneTest::exists;
using CorvaneTest::readFile;
using CorvaneTest::writeFile;

namespace
{

// The names in a folder, sorted.
std::vector<std::string> listFolder(const std::wstring& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf8(String(name.c_str())));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

PackageRecord_t withScripts(const wchar_t* install, const wchar_t* uninstall,
                            const wchar_t* postInstall = L"", const wchar_t* preUninstall = L"",
                            const wchar_t* reconfigure = L"")
{
    PackageRecord_t r;
    r.script(ScriptKind::install) = String(install);
    r.script(ScriptKind::uninstall) = String(uninstall);
    r.script(ScriptKind::postInstall) = String(postInstall);
    r.script(ScriptKind::preUninstall) = String(preUninstall);
    r.script(ScriptKind::reconfigure) = String(reconfigure);
    return r;
}

class LocalRepository : public ::testing::Test
{
protected:
    LocalRepository()
        : unpacked(folder / L"unpacked"), uninstall(folder / L"install\\uninstall"),
          local(String(uninstall.c_str()))
    {
        CreateDirectoryW(unpacked.c_str(), nullptr);
        CreateDirectoryW((folder / L"install").c_str(), nullptr);
        CreateDirectoryW(uninstall.c_str(), nullptr);
        for (const wchar_t* name : {L"inst.bat", L"uninst.bat", L"post.bat", L"pre.bat", L"re.bat"})
            writeFile(unpacked + L"\\" + name, "rem " + utf8(String(name)));
    }
    ~LocalRepository() noexcept override {}

    void install(const wchar_t* name, const wchar_t* version, const PackageRecord_t& record)
    {
        local.addPackage(pid(name, version), record, String(unpacked.c_str()));
    }
    const PackageRecord_t* installed(const wchar_t* name, const wchar_t* version)
    {
        const PackageMap_t::Pair* entry = local.packages.find(pid(name, version));
        return entry != nullptr ? &entry->value : nullptr;
    }

    CorvaneTest::TestFolder folder;
    std::wstring unpacked;
    std::wstring uninstall;
    RepositoryL_t local;
};

TEST_F(LocalRepository, AddPackageCopiesTheScriptsUnderTheIdentityFileNameAndRecordsTheCopies)
{
    local.postponed.insert(String(L"app"));
    local.postponed.insert(String(L"other"));
    install(L"app", L"2.0-b", withScripts(L"inst.bat", L"uninst.bat", L"", L"pre.bat", L""));

    EXPECT_EQ(listFolder(uninstall),
              (std::vector<std::string>{"app_2_0_b.inst.bat", "app_2_0_b.pre.bat", "app_2_0_b.uninst.bat"}));
    EXPECT_EQ(readFile(uninstall + L"\\app_2_0_b.inst.bat"), "rem inst.bat");
    const PackageRecord_t* r = installed(L"app", L"2.0-b");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(utf8(r->script(ScriptKind::install)), "app_2_0_b.inst.bat");
    EXPECT_EQ(utf8(r->script(ScriptKind::uninstall)), "app_2_0_b.uninst.bat");
    EXPECT_EQ(utf8(r->script(ScriptKind::preUninstall)), "app_2_0_b.pre.bat");
    EXPECT_TRUE(r->script(ScriptKind::postInstall).isEmpty());
    EXPECT_EQ(local.postponed.find(String(L"app")), nullptr);
    EXPECT_NE(local.postponed.find(String(L"other")), nullptr);
    // The unpacked files stay where they were.
    EXPECT_EQ(readFile(unpacked + L"\\inst.bat"), "rem inst.bat");
}

TEST_F(LocalRepository, AddPackageForAPresentIdentityKeepsTheOldRecordButCopiesAndClearsTheScheduledName)
{
    PackageRecord_t first = withScripts(L"inst.bat", L"");
    first.appName = String(L"first");
    install(L"app", L"1", first);
    writeFile(unpacked + L"\\inst.bat", "rem new");
    local.postponed.insert(String(L"app"));
    PackageRecord_t second = withScripts(L"inst.bat", L"re.bat");
    second.appName = String(L"second");
    install(L"app", L"1", second);

    EXPECT_EQ(utf8(installed(L"app", L"1")->appName), "first");
    EXPECT_EQ(readFile(uninstall + L"\\app_1.inst.bat"), "rem new");
    EXPECT_TRUE(exists(uninstall + L"\\app_1.re.bat"));
    EXPECT_EQ(local.postponed.getCount(), 0u);
}

// Identities whose file-name forms may name one file ('-', '.' and the blank all become '_'; the file system
// ignores case, also beyond A-Z): each later one's copies are numbered, each record keeps the names it got,
// and removing one package leaves the copies of the others.
TEST_F(LocalRepository, LookAlikeIdentitiesGetCopyNamesOfTheirOwn)
{
    const wchar_t* const rows[][3] = {{L"my-tool", L"my_tool", L"my.tool"},
                                      {L"App", L"app", L"aPP"},
                                      {L"\xC4pfel", L"\xE4pfel", L"\xC5pfel"}};
    for (const auto& names : rows)
    {
        for (const std::string& file : listFolder(uninstall))
            DeleteFileW((uninstall + L"\\" + String(file.c_str()).cStr()).c_str());
        local.packages.clear();
        for (int n = 0; n < 3; ++n)
        {
            writeFile(unpacked + L"\\inst.bat", "rem " + std::to_string(n));
            install(names[n], L"1", withScripts(L"inst.bat", L"uninst.bat"));
        }
        std::vector<std::string> copies;
        for (int n = 0; n < 3; ++n)
        {
            const PackageRecord_t* r = installed(names[n], L"1");
            ASSERT_NE(r, nullptr);
            const std::string stem = utf8(pid(names[n], L"1").toFileName());
            const std::string mark = n == 0 ? "" : "-" + std::to_string(n + 1);
            EXPECT_EQ(utf8(r->script(ScriptKind::install)), stem + mark + ".inst.bat");
            EXPECT_EQ(utf8(r->script(ScriptKind::uninstall)), stem + mark + ".uninst.bat");
            EXPECT_EQ(readFile(uninstall + L"\\" + r->script(ScriptKind::install).cStr()),
                      "rem " + std::to_string(n));
            copies.push_back(utf8(r->script(ScriptKind::install)));
        }
        const PackageMap_t::Pair* second = local.packages.find(pid(names[1], L"1"));
        local.removePackage(second->value, second->key);
        EXPECT_EQ(listFolder(uninstall).size(), 4u);
        EXPECT_EQ(readFile(uninstall + L"\\" + String(copies[0].c_str()).cStr()), "rem 0");
        EXPECT_EQ(readFile(uninstall + L"\\" + String(copies[2].c_str()).cStr()), "rem 2");
    }
}

// A file of the uninstall folder that no record names may still be somebody's: it stays, and the package's
// copies all take the next number. An identity already present renews the copies its record names.
TEST_F(LocalRepository, ACopyNeverReplacesAFileThatNoRecordNames)
{
    writeFile(uninstall + L"\\app_1.inst.bat", "rem leftover");
    install(L"app", L"1", withScripts(L"inst.bat", L"uninst.bat"));
    EXPECT_EQ(utf8(installed(L"app", L"1")->script(ScriptKind::install)), "app_1-2.inst.bat");
    EXPECT_EQ(utf8(installed(L"app", L"1")->script(ScriptKind::uninstall)), "app_1-2.uninst.bat");
    EXPECT_EQ(readFile(uninstall + L"\\app_1.inst.bat"), "rem leftover");

    writeFile(unpacked + L"\\inst.bat", "rem new");
    install(L"app", L"1", withScripts(L"inst.bat", L"uninst.bat"));
    EXPECT_EQ(readFile(uninstall + L"\\app_1-2.inst.bat"), "rem new");
    EXPECT_EQ(listFolder(uninstall),
              (std::vector<std::string>{"app_1-2.inst.bat", "app_1-2.uninst.bat", "app_1.inst.bat"}));
}

TEST(TakenNames, NamesThatMayNameOneFile)
{
    struct Row
    {
        const wchar_t* a;
        const wchar_t* b;
        bool one;
    };
    const Row rows[] = {
        {L"my_tool_1_0.u.bat", L"MY_TOOL_1_0.U.BAT", true},
        {L"App_1.u.bat", L"app_1.u.bat", true},
        // Beyond ASCII the volume's case table decides: such units may match each other and ASCII letters.
        {L"\xC4pfel_1.u", L"\xE4pfel_1.u", true},
        {L"\x131_1.u", L"I_1.u", true},
        {L"\xC4_1.u", L"_1_1.u", false},
        {L"a_1.u.bat", L"a_1.u.bat ", false},
        {L"a_1.u.bat", L"a_2.u.bat", false},
        {L"a_1-2.u.bat", L"a_1_2.u.bat", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(mayNameOneFile(ConstStringT<wchar_t>(row.a), ConstStringT<wchar_t>(row.b)), row.one)
            << utf8(String(row.a)) << " / " << utf8(String(row.b));
    EXPECT_EQ(utf8(numberedFileName(String(L"a_1"), 1, String(L"u.bat"))), "a_1.u.bat");
    EXPECT_EQ(utf8(numberedFileName(String(L"a_1"), 12, String(L"u.bat"))), "a_1-12.u.bat");
}

// A script name is joined to two folders: anything but a plain file name is refused before any copy.
TEST_F(LocalRepository, ScriptNamesThatLeaveTheFolderAreRefusedBeforeAnythingIsCopied)
{
    writeFile(folder / L"evil.bat", "rem outside");
    CreateDirectoryW((unpacked + L"\\sub").c_str(), nullptr);
    writeFile(unpacked + L"\\sub\\x.bat", "rem sub");
    const wchar_t* const unsafe[] = {L"..\\evil.bat", L"..",         L"sub\\x.bat", L"sub/x.bat",
                                     L"C:evil.bat",   L"\\evil.bat", L"con",        L"nul.bat",
                                     L"x.bat:alt",    L"inst.bat ",  L"a*.bat"};
    for (const wchar_t* name : unsafe)
    {
        // The unsafe name stands last: the safe ones before it must not be copied either.
        PackageRecord_t r = withScripts(L"inst.bat", L"uninst.bat", L"", L"", name);
        EXPECT_THROW(install(L"app", L"1", r), Exception) << utf8(String(name));
        EXPECT_EQ(installed(L"app", L"1"), nullptr);
        EXPECT_TRUE(listFolder(uninstall).empty()) << utf8(String(name));
    }
    EXPECT_EQ(listFolder(folder / L"install"), std::vector<std::string>{"uninstall"});
    EXPECT_EQ(readFile(folder / L"evil.bat"), "rem outside");
}

TEST_F(LocalRepository, ACopyErrorEndsTheAddBeforeTheRecordIsInserted)
{
    local.postponed.insert(String(L"app"));
    EXPECT_THROW(install(L"app", L"1", withScripts(L"inst.bat", L"missing.bat")), Exception);
    EXPECT_EQ(installed(L"app", L"1"), nullptr);
    EXPECT_NE(local.postponed.find(String(L"app")), nullptr);
}

TEST_F(LocalRepository, RemovePackageDeletesItsScriptsAndOneFailingFileGivesOneErrorLine)
{
    install(L"app", L"1", withScripts(L"inst.bat", L"uninst.bat", L"post.bat", L"pre.bat", L"re.bat"));
    install(L"keep", L"1", withScripts(L"inst.bat", L""));
    local.postponed.insert(String(L"app"));
    // A folder in place of one copy: it cannot be removed as a file.
    DeleteFileW((uninstall + L"\\app_1.post.bat").c_str());
    CreateDirectoryW((uninstall + L"\\app_1.post.bat").c_str(), nullptr);

    const PackageMap_t::Pair* entry = local.packages.find(pid(L"app", L"1"));
    ASSERT_NE(entry, nullptr);
    {
        LogCapture log;
        // The map's own entry is passed, as callers walking the map do.
        local.removePackage(entry->value, entry->key);
        const auto errors = log.linesWith("app_1.post.bat");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("TrmSetup::RepositoryL_t::removePackageFiles"), std::string::npos)
            << errors[0];
        EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
    }
    EXPECT_EQ(listFolder(uninstall), (std::vector<std::string>{"app_1.post.bat", "keep_1.inst.bat"}));
    EXPECT_EQ(installed(L"app", L"1"), nullptr);
    EXPECT_EQ(local.postponed.getCount(), 0u);
}

// States saved by older versions may give the records of look-alike identities one copy: it goes with the
// last record that names it, whatever the case its name is written in; a look-alike name of another file
// does not keep a copy.
TEST_F(LocalRepository, ACopyThatTwoRecordsNameGoesWithTheLastOfThem)
{
    struct Row
    {
        const wchar_t* first;
        const wchar_t* second;
        bool oneFile;
    };
    const Row rows[] = {
        {L"my_tool_1.u.bat", L"my_tool_1.u.bat", true},
        {L"App_1.u.bat", L"app_1.u.bat", true},
        {L"\u00c4pfel_1.u.bat", L"\u00e4pfel_1.u.bat", true},
        {L"\u00c4pfel_1.u.bat", L"\u00d6pfel_1.u.bat", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(utf8(String(row.second)));
        local.packages.clear();
        for (const std::string& name : listFolder(uninstall))
            DeleteFileW((uninstall + L"\\" + String(name.c_str()).cStr()).c_str());
        writeFile(uninstall + L"\\" + row.first, "rem shared");
        if (!row.oneFile)
            writeFile(uninstall + L"\\" + row.second, "rem other");
        local.packages.insert(pid(L"a", L"1"), withScripts(L"", row.first));
        local.packages.insert(pid(L"b", L"1"), withScripts(L"", row.second));

        // Through both ways a package leaves: the uninstall of one, the update that removes older versions.
        const PackageMap_t::Pair* a = local.packages.find(pid(L"a", L"1"));
        local.removePackage(a->value, a->key);
        EXPECT_EQ(listFolder(uninstall).size(), 1u);
        EXPECT_TRUE(exists(uninstall + L"\\" + row.second));
        EXPECT_EQ(exists(uninstall + L"\\" + row.first), row.oneFile);
        local.removeVersionsOf(ref(L"b"));
        EXPECT_TRUE(listFolder(uninstall).empty());
    }
}

TEST_F(LocalRepository, RemovingScriptsNeverTouchesNamesOutsideTheFolder)
{
    writeFile(folder / L"install\\victim.bat", "rem keep");
    writeFile(uninstall + L"\\ok.bat", "rem ok");
    LogCapture log;
    local.removePackageFiles(pid(L"x", L"1"), withScripts(L"..\\victim.bat", L"ok.bat"));
    EXPECT_EQ(readFile(folder / L"install\\victim.bat"), "rem keep");
    EXPECT_FALSE(exists(uninstall + L"\\ok.bat"));
    EXPECT_EQ(log.linesWith("victim.bat").size(), 1u);
}

TEST_F(LocalRepository, RemoveVersionsOfTakesTheMatchingVersionsWithTheirScripts)
{
    for (const wchar_t* v : {L"1.0", L"2.0", L"3.0"})
        install(L"a", v, withScripts(L"inst.bat", L""));
    install(L"ab", L"1.0", withScripts(L"inst.bat", L""));
    local.manualPkgs.insert(String(L"a"));
    local.postponed.insert(String(L"a"));
    local.sources.insert(pid(L"a", L"1.0"), String(L"C:\\src"));

    local.removeVersionsOf(ref(L"a (< 3.0)"));
    EXPECT_EQ(idsOf(local.packages), "a 3.0,ab 1.0");
    EXPECT_EQ(listFolder(uninstall), (std::vector<std::string>{"a_3_0.inst.bat", "ab_1_0.inst.bat"}));
    EXPECT_EQ(local.manualPkgs.getCount(), 1u);
    EXPECT_EQ(local.postponed.getCount(), 1u);
    EXPECT_EQ(local.sources.getCount(), 1u);

    local.removeVersionsOf(ref(L"zz"));
    EXPECT_EQ(idsOf(local.packages), "a 3.0,ab 1.0");
}

TEST_F(LocalRepository, SaveKeepsOnlyManualNamesOfInstalledPackagesAndLoadReadsItBack)
{
    install(L"a", L"1", PackageRecord_t());
    install(L"b", L"2", withScripts(L"inst.bat", L""));
    for (const wchar_t* n : {L"a", L"gone", L"b", L"zz"})
        local.manualPkgs.insert(String(n));
    local.postponed.insert(String(L"later"));

    auto* stream = new CorvaneTest::MemoryStream();
    RefCntPtr<ISeqFileHandle> out(stream);
    local.save(out);
    const std::string text = stream->written;
    EXPECT_NE(text.find("\"manualPkgs\"={[ \"a\", \"b\"]}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"postponed\"={[ \"later\"]}"), std::string::npos) << text;
    EXPECT_EQ(local.manualPkgs.getCount(), 2u);

    RepositoryL_t back{String(uninstall.c_str())};
    back.load(CorvaneTest::memoryInput(text));
    EXPECT_EQ(idsOf(back.packages), "a 1,b 2");
    EXPECT_EQ(utf8(back.packages.find(pid(L"b", L"2"))->value.script(ScriptKind::install)), "b_2.inst.bat");
    EXPECT_EQ(back.manualPkgs.getCount(), 2u);
    EXPECT_NE(back.postponed.find(String(L"later")), nullptr);
}

// While a plan runs, the marks of the packages it installs later stay through every save in between.
TEST_F(LocalRepository, SaveKeepsTheMarksOfNamesThatComeBackLater)
{
    install(L"a", L"1", PackageRecord_t());
    for (const wchar_t* n : {L"a", L"back", L"gone"})
        local.manualPkgs.insert(String(n));
    local.comingBack.insert(String(L"back"));
    local.comingBack.insert(String(L"unmarked"));

    auto* stream = new CorvaneTest::MemoryStream();
    RefCntPtr<ISeqFileHandle> out(stream);
    local.save(out);
    EXPECT_NE(stream->written.find("\"manualPkgs\"={[ \"a\", \"back\"]}"), std::string::npos)
        << stream->written;
    EXPECT_EQ(local.manualPkgs.getCount(), 2u);
}

// A marked name without an installed package in a loaded state was taken away by a plan that did not finish
// (a reinstall): it stays marked through every save until its package comes back, or the mark goes.
TEST_F(LocalRepository, MarksThatAnUnfinishedPlanTookAwayStayUntilThePackagesComeBack)
{
    const std::string state = " \"repository\"={ \"packages\"={[ \"a\" \"1\"]}}"
                              " \"manualPkgs\"={[ \"a\", \"back\", \"gone\"]} \"postponed\"={[]}";
    const auto saved = [this]
    {
        auto* stream = new CorvaneTest::MemoryStream();
        RefCntPtr<ISeqFileHandle> out(stream);
        local.save(out);
        const std::size_t at = stream->written.find("\"manualPkgs\"");
        return stream->written.substr(at, stream->written.find('}', at) + 1 - at);
    };
    local.load(CorvaneTest::memoryInput(state));
    EXPECT_EQ(saved(), "\"manualPkgs\"={[ \"a\", \"back\", \"gone\"]}");
    const NameSet_t installed = local.installedMarks();
    EXPECT_EQ(installed.getCount(), 1u);
    EXPECT_NE(installed.find(String(L"a")), nullptr);

    // Back once installed: from then on an ordinary mark, which goes with its package. An unmarked name
    // goes at once.
    install(L"back", L"1", PackageRecord_t());
    local.manualPkgs.erase(String(L"gone"));
    EXPECT_EQ(saved(), "\"manualPkgs\"={[ \"a\", \"back\"]}");
    local.removePackage(PackageRecord_t(), pid(L"back", L"1"));
    EXPECT_EQ(saved(), "\"manualPkgs\"={[ \"a\"]}");

    // A plan that ended before it brought its packages back keeps the marks of those, not of the others.
    local.removePackage(PackageRecord_t(), pid(L"a", L"1"));
    local.manualPkgs.insert(String(L"a"));
    local.manualPkgs.insert(String(L"later"));
    for (const wchar_t* n : {L"a", L"unmarked"})
        local.comingBack.insert(String(n));
    local.keepMarksComingBack();
    local.comingBack.clear();
    EXPECT_EQ(saved(), "\"manualPkgs\"={[ \"a\"]}");
    EXPECT_EQ(local.pending.find(String(L"unmarked")), nullptr);
}

// A state file naming a script outside the uninstall folder is refused whole, naming the package: the name
// never reaches a removal, and no save can lose the record.
TEST_F(LocalRepository, AStateRecordWithAnUnsafeScriptNameEndsTheLoad)
{
    const std::string state =
        " \"repository\"={ \"packages\"={[ \"good\" \"1\" \"uninstall\"={ \"good_1.u.bat\"},"
        " \"bad\" \"1\" \"uninstall\"={ \"..\\\\x.bat\"}]}}"
        " \"manualPkgs\"={[ \"bad\", \"good\"]} \"postponed\"={[]}";
    try
    {
        local.load(CorvaneTest::memoryInput(state));
        FAIL() << "loaded";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(utf8(e.getOwnMessage()),
                  "Package 'bad 1' refused: uninstall '..\\x.bat' is not a plain file name");
    }
    EXPECT_EQ(local.packages.getCount(), 0u);
    EXPECT_EQ(local.manualPkgs.getCount(), 0u);
}

} // namespace
