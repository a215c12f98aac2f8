// Source lists: the line reader (CR LF, LF and CR, a last line without line end, comments, leading blanks, a
// leading byte-order mark, the last byte read),
// and loading folder sources: merge order, failing sources logged and skipped, "$" as the program's
// folder, trailing separators, capital schemes, beta folders and metapackages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ErrorMessageException.h"
#include "framework/platform/tests/FileTestFolder.h"
#include "setup/packages/Repository_t.h"
#include "setup/packages/SourceListReader_t.h"
#include "setup/packages/tests/RepositoryTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;
using CorvaneTest::writeFile;

namespace
{

std::vector<std::string> sourcesOf(const std::string& list)
{
    SourceListReader_t reader(CorvaneTest::memoryInput(list));
    std::vector<std::string> out;
    String line;
    while (reader.getNext(line))
        out.push_back(utf8(line));
    EXPECT_FALSE(reader.getNext(line));
    return out;
}

TEST(SourceListReader, LinesCommentsBlanksAndLineEnds)
{
    using V = std::vector<std::string>;
    const std::string longSource(5000, 'x');
    struct Case
    {
        std::string list;
        V sources;
    };
    const Case cases[] = {
        {"", V{}},
        {"\r\n  \r\n\t \r\n# comment\r\n  \t#indented comment\r\n", V{}},
        {"a\r\nb\r\n", V{"a", "b"}},
        {"a\nb\n", V{"a", "b"}},
        {"a\r\nb", V{"a", "b"}},
        {"a\nb\r\n\nc", V{"a", "b", "c"}},
        {" \t C:\\repo  \r\n", V{"C:\\repo  "}},
        {"x#y\r\n#z\r\n", V{"x#y"}},
        // A byte-order mark is skipped at the very start of the list only.
        {"\xEF\xBB\xBF"
         "C:\\r\r\n",
         V{"C:\\r"}},
        {"\xEF\xBB\xBF  # comment\r\n\xEF\xBB\xBF"
         "b\r\n",
         V{"\xEF\xBB\xBF"
           "b"}},
        {"\xEF\xBB\xBF", V{}},
        {"C:\\D\xC3\xA9p\xC3\xB4t\r\n", V{"C:\\D\xC3\xA9p\xC3\xB4t"}},
        {longSource + "\r\n" + longSource + "y", V{longSource, longSource + "y"}},
        {"last\r", V{"last"}},
        // CR alone ends a line too (lists saved by old Mac editors); CR LF stays one line end, also when
        // the CR ends one block of input and the LF begins the next.
        {"a\rb\r\rc\r", V{"a", "b", "c"}},
        {"a\r\nb\rc\n\rd", V{"a", "b", "c", "d"}},
        {std::string(4095, 'x') + "\r\ny\r", V{std::string(4095, 'x'), "y"}},
        {std::string(4095, 'x') + "\r\r\ny", V{std::string(4095, 'x'), "y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourcesOf(c.list), c.sources) << c.list;
}

TEST(SourceListReader, LastByteOfTheWholeInput)
{
    struct Case
    {
        std::string list;
        int last;
    };
    const Case cases[] = {
        {"", -1},
        {"a\r\n", '\n'},
        {"a\r\nb", 'b'},
        {"a\r", '\r'},
        {"# only\r\n\r\n", '\n'},
        {std::string(4096, 'x') + "\r\n", '\n'},
        {std::string(4096, 'x'), 'x'},
    };
    for (const Case& c : cases)
    {
        SourceListReader_t reader(CorvaneTest::memoryInput(c.list));
        String line;
        while (reader.getNext(line))
        {
        }
        EXPECT_EQ(reader.getLastByte(), c.last) << c.list.size();
    }
}

// A list saved with a byte-order mark loads its first source.
TEST(SourceListReaderLoad, AByteOrderMarkIsNotPartOfTheFirstSource)
{
    CorvaneTest::TestFolder folder;
    const std::wstring repo = folder / L"r1";
    CreateDirectoryW(repo.c_str(), nullptr);
    Repository_t one;
    one.addPackage(pid(L"a", L"1.0"), PackageRecord_t(), String());
    writeFile(repo + L"\\packages.inf", indexText(one));
    Repository_t loaded;
    LogCapture log;
    loaded.loadFromSourcelist(CorvaneTest::memoryInput("\xEF\xBB\xBF" + utf8(String(repo.c_str())) + "\r\n"),
                              false, String(L"packages.inf"));
    EXPECT_EQ(idsOf(loaded.packages), "a 1.0");
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

class SourceLoading : public ::testing::Test
{
protected:
    SourceLoading()
    {
        r1 = makeRepo(L"r1");
        r2 = makeRepo(L"r2");
        missing = folder / L"missing";
    }
    ~SourceLoading() noexcept override {}

    std::wstring makeRepo(const wchar_t* name)
    {
        std::wstring path = folder / name;
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }
    static void writeIndex(const std::wstring& path, const Repository_t& repo)
    {
        writeFile(path + L"\\packages.inf", indexText(repo));
    }
    static PackageRecord_t app(const wchar_t* appName)
    {
        PackageRecord_t r;
        r.appName = String(appName);
        return r;
    }
    static std::string n(const std::wstring& text) { return utf8(String(text.c_str())); }

    void load(const std::string& list, bool beta = false)
    {
        repo.loadFromSourcelist(CorvaneTest::memoryInput(list), beta, String(L"packages.inf"),
                                String((folder / L"prog.exe").c_str()));
    }
    std::string appOf(const wchar_t* name, const wchar_t* version)
    {
        const PackageMap_t::Pair* p = repo.packages.find(pid(name, version));
        return p != nullptr ? utf8(p->value.appName) : "<none>";
    }
    std::string sourceOf(const wchar_t* name, const wchar_t* version)
    {
        return utf8(repo.getSource(pid(name, version)));
    }

    CorvaneTest::TestFolder folder;
    std::wstring r1, r2, missing;
    Repository_t repo;
};

TEST_F(SourceLoading, FoldersMergeInListOrderAndFailingSourcesAreLoggedAndSkipped)
{
    Repository_t one, two;
    one.addPackage(pid(L"a", L"1.0"), app(L"r1"), String());
    one.addPackage(pid(L"b", L"1.0"), app(L"r1"), String());
    two.addPackage(pid(L"b", L"1.0"), app(L"r2"), String());
    two.addPackage(pid(L"c", L"1.0"), app(L"r2"), String());
    PackageRecord_t tooNew = app(L"r2");
    tooNew.installer = String(L"1.3");
    two.addPackage(pid(L"d", L"1.0"), tooNew, String());
    writeIndex(r1, one);
    writeIndex(r2, two);
    const std::wstring bad = makeRepo(L"bad");
    writeFile(bad + L"\\packages.inf", " \"packages\"={[ \"e\" \"1\" \"appname\"={ \"x\"}");

    LogCapture log;
    // LF and CR LF mixed, the last line without a line end.
    load("# sources\n\n  " + n(r1) + "\n" + n(missing) + "\r\n" + n(bad) + "\n\t" + n(r2));

    EXPECT_EQ(idsOf(repo.packages), "a 1.0,b 1.0,c 1.0");
    EXPECT_EQ(appOf(L"b", L"1.0"), "r1");
    EXPECT_EQ(sourceOf(L"a", L"1.0"), n(r1));
    EXPECT_EQ(sourceOf(L"b", L"1.0"), n(r1));
    EXPECT_EQ(sourceOf(L"c", L"1.0"), n(r2));

    const auto failed = log.linesWith("Failed to load packages from: ");
    ASSERT_EQ(failed.size(), 2u) << ::testing::PrintToString(log.lines());
    EXPECT_NE(failed[0].find("Failed to load packages from: " + n(missing) + " ("), std::string::npos)
        << failed[0];
    EXPECT_NE(failed[0].find(n(missing) + "\\packages.inf"), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find("Failed to load packages from: " + n(bad) + " ("), std::string::npos)
        << failed[1];
    for (const std::string& line : failed)
    {
        EXPECT_NE(line.find(" E0"), std::string::npos) << line;
        EXPECT_NE(line.find("TrmSetup::Repository_t::loadFromSourcelist"), std::string::npos) << line;
    }
    EXPECT_EQ(log.lines().size(), 2u);
}

// An index cut before its first byte is no empty repository: the source fails.
TEST_F(SourceLoading, AnIndexWithoutContentIsAFailedSource)
{
    Repository_t one;
    one.addPackage(pid(L"a", L"1.0"), app(L"r1"), String());
    writeIndex(r1, one);
    const std::wstring empty = makeRepo(L"empty");
    writeFile(empty + L"\\packages.inf", "");
    const std::wstring blank = makeRepo(L"blank");
    writeFile(blank + L"\\packages.inf", " \r\n\t");
    LogCapture log;
    load(n(empty) + "\r\n" + n(blank) + "\r\n" + n(r1) + "\r\n");
    EXPECT_EQ(idsOf(repo.packages), "a 1.0");
    const auto failed = log.linesWith("Failed to load packages from: ");
    ASSERT_EQ(failed.size(), 2u) << ::testing::PrintToString(log.lines());
    EXPECT_NE(failed[0].find(n(empty) + " (Repository index is empty: " + n(empty) + "\\packages.inf)"),
              std::string::npos)
        << failed[0];
    EXPECT_NE(failed[1].find(n(blank) + " (Repository index is empty"), std::string::npos) << failed[1];
}

TEST_F(SourceLoading, DollarStandsForTheProgramFolderWithNothingInserted)
{
    Repository_t one;
    one.addPackage(pid(L"a", L"1.0"), app(L"r1"), String());
    writeIndex(r1, one);
    LogCapture log;
    load("$\\r1\r\n$r1\r\n");
    EXPECT_EQ(sourceOf(L"a", L"1.0"), n(folder.path()) + "\\r1");
    const auto failed = log.linesWith("Failed to load packages from: ");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("from: " + n(folder.path()) + "r1 ("), std::string::npos) << failed[0];
}

TEST_F(SourceLoading, ADollarLineWithoutAProgramFolderEndsTheWholeLoad)
{
    Repository_t one;
    PackageRecord_t p = app(L"r1");
    p.implements = refs({L"v (= 1)"});
    one.addPackage(pid(L"p", L"1.0"), p, String());
    writeIndex(r1, one);
    try
    {
        repo.loadFromSourcelist(CorvaneTest::memoryInput(n(r1) + "\r\n$\\x\r\n" + n(r2) + "\r\n"), false,
                                String(L"packages.inf"), String(L"prog.exe"));
        ADD_FAILURE() << "no error";
    }
    catch (const ErrorMessageException& e)
    {
        EXPECT_EQ(message(e), "Invalid application name: prog.exe");
        EXPECT_STREQ(e.getLocation().function, "TrmSetup::Repository_t::loadFromSourcelist");
    }
    // What the earlier lines merged stays; no metapackage was made.
    EXPECT_EQ(idsOf(repo.packages), "p 1.0");
}

TEST_F(SourceLoading, WithoutDollarLinesNoApplicationIsNeeded)
{
    Repository_t one;
    one.addPackage(pid(L"a", L"1.0"), app(L"r1"), String());
    writeIndex(r1, one);
    repo.loadFromSourcelist(CorvaneTest::memoryInput(n(r1) + "\r\n"), false, String(L"packages.inf"));
    EXPECT_EQ(idsOf(repo.packages), "a 1.0");
}

TEST_F(SourceLoading, SeparatorsAreAppendedAsTheLineIsWrittenAndCapitalSchemesAreFolders)
{
    Repository_t one;
    one.addPackage(pid(L"a", L"1.0"), app(L"r1"), String());
    writeIndex(r1, one);
    LogCapture log;
    load(n(r1) + "\\\r\n" + n(missing) + "\\\r\nHTTP://127.0.0.1:1/repo\r\n");
    EXPECT_EQ(sourceOf(L"a", L"1.0"), n(r1) + "\\");
    EXPECT_EQ(utf8(repo.getExtraLocation(pid(L"a", L"1.0"))), n(r1) + "\\\\extra\\a");
    const auto failed = log.linesWith("Failed to load packages from: ");
    ASSERT_EQ(failed.size(), 2u) << ::testing::PrintToString(log.lines());
    EXPECT_NE(failed[0].find(n(missing) + "\\\\packages.inf"), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find("from: HTTP://127.0.0.1:1/repo ("), std::string::npos) << failed[1];
    EXPECT_NE(failed[1].find("HTTP://127.0.0.1:1/repo\\packages.inf"), std::string::npos) << failed[1];
}

TEST_F(SourceLoading, BetaFoldersLoadAfterTheirSourceAndAMissingOneIsLogged)
{
    Repository_t one, oneBeta, two;
    one.addPackage(pid(L"a", L"1.0"), app(L"r1"), String());
    oneBeta.addPackage(pid(L"a", L"1.0"), app(L"r1 beta"), String());
    oneBeta.addPackage(pid(L"z", L"0.9"), app(L"r1 beta"), String());
    two.addPackage(pid(L"a", L"2.0"), app(L"r2"), String());
    writeIndex(r1, one);
    CreateDirectoryW((r1 + L"\\beta").c_str(), nullptr);
    writeIndex(r1 + L"\\beta", oneBeta);
    writeIndex(r2, two);
    const std::string list = n(r1) + "\r\n" + n(missing) + "\r\n" + n(r2) + "\r\n";

    {
        LogCapture log;
        load(list, true);
        EXPECT_EQ(idsOf(repo.packages), "a 2.0,a 1.0,z 0.9");
        EXPECT_EQ(appOf(L"a", L"1.0"), "r1");
        EXPECT_EQ(sourceOf(L"z", L"0.9"), n(r1) + "\\beta");
        EXPECT_EQ(sourceOf(L"a", L"2.0"), n(r2));
        // The failing source is not asked for its beta folder; r2 has none.
        EXPECT_EQ(log.linesWith("Failed to load packages from: ").size(), 1u);
        const auto noBeta = log.linesWith("No beta repository available: ");
        ASSERT_EQ(noBeta.size(), 1u) << ::testing::PrintToString(log.lines());
        EXPECT_NE(noBeta[0].find(n(r2) + "\\beta\\packages.inf"), std::string::npos) << noBeta[0];
        EXPECT_EQ(log.lines().size(), 2u);
    }

    Repository_t plain;
    LogCapture log;
    plain.loadFromSourcelist(CorvaneTest::memoryInput(list), false, String(L"packages.inf"),
                             String((folder / L"prog.exe").c_str()));
    EXPECT_EQ(idsOf(plain.packages), "a 2.0,a 1.0");
    EXPECT_TRUE(log.linesWith("No beta").empty());
}

TEST_F(SourceLoading, MetapackagesAreMadeAfterLoadingAndAnEmptyListMakesNothing)
{
    Repository_t one;
    PackageRecord_t p = app(L"P");
    p.implements = refs({L"v (= 2.0)"});
    one.addPackage(pid(L"p", L"1.0"), p, String());
    writeIndex(r1, one);
    load(n(r1) + "\r\n");
    EXPECT_EQ(idsOf(repo.packages), "p 1.0,v 2.0");
    EXPECT_EQ(sourceOf(L"v", L"2.0"), "\\metapackages\\");
    const PackageRecord_t& v = repo.packages.find(pid(L"v", L"2.0"))->value;
    EXPECT_EQ(refsText(v.depends), "p (= 1.0)");
    EXPECT_EQ(refsText(v.conflicts), "v (< 2.0)");

    Repository_t empty;
    empty.loadFromSourcelist(CorvaneTest::memoryInput("# none\r\n\r\n   \r\n"), true,
                             String(L"packages.inf"));
    EXPECT_EQ(empty.packages.getCount(), 0u);
    EXPECT_EQ(empty.sources.getCount(), 0u);
}

} // namespace
