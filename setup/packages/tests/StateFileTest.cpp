// packages.inf layouts: the golden state file round trip, reformatted and reordered input, index and
// state read as each other, refused records, sizes beyond 32 bits, and the faults of a damaged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/InvalidNumberFormatException.h"
#include "framework/core/InvalidParamException.h"
#include "setup/packages/RepositoryException_t.h"
#include "setup/packages/StateFile.h"
#include "setup/packages/tests/StateFileGolden.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

// Keeps each refusal as one line, the package identity followed by the reason, so that tests can
// compare which record was refused and why in a single string.
struct CollectErrors : IRecordErrorSink
{
    std::vector<std::string> lines;
    void recordRefused(const PackageID_t& id, const Exception& reason) override
    {
        lines.push_back(utf8(id.toString()) + ": " + message(reason));
    }
};

// Holds the containers that one load fills and one save writes. Exceptions pass through the load
// methods, so a test that expects one wraps the call in failure.
struct State
{
    PackageMap_t packages;
    NameSet_t manual;
    NameSet_t postponed;
    CollectErrors errors;

    void load(const std::string& text)
    {
        ReaderOn in(text);
        loadState(in.reader, packages, manual, postponed, errors);
    }
    // An index load is not given the name sets, so manual and postponed keep whatever they held
    // before.
    void loadAsIndex(const std::string& text)
    {
        ReaderOn in(text);
        loadIndex(in.reader, packages, errors);
    }
    std::string save()
    {
        return written([&](Writer_t& w) { saveState(w, packages, manual, postponed); });
    }
    std::string saveAsIndex()
    {
        return written([&](Writer_t& w) { saveIndex(w, packages); });
    }
    // Joins the identities in the map's iteration order, so comparing the result checks the order
    // of the records as well as their presence.
    std::string ids()
    {
        std::string s;
        PackageMap_t::Iterator it = packages.getFwIter();
        while (it.hasItems())
            s += (s.empty() ? "" : ",") + utf8(it.getNext().key.toString());
        return s;
    }
    static std::string names(NameSet_t& set)
    {
        std::string s;
        NameSet_t::Iterator it = set.getFwIter();
        while (it.hasItems())
            s += (s.empty() ? "" : ",") + utf8(it.getNext());
        return s;
    }
    // The returned reference points into packages, so it must not be used after the State is gone
    // or has been loaded again.
    const PackageRecord_t& record(const wchar_t* name, const wchar_t* version)
    {
        auto* p = packages.find(PackageID_t(String(name), String(version)));
        EXPECT_NE(p, nullptr);
        return p->value;
    }
};

// The message of what a load raises (or the raised error's own message alone), or "" when it loads.
template <class Load> std::string failure(Load load, bool ownOnly = false)
{
    try
    {
        load();
    }
    catch (const Exception& e)
    {
        // Errors are wrapped in context on their way out, one layer for each section or package.
        // ownMessage gives only the innermost reason, which suits cases where the place of the
        // fault doesn't matter.
        return ownOnly ? ownMessage(e) : message(e);
    }
    return "";
}

// Surrounds the given collection with otherwise intact sections, so that whatever a load reports
// comes from the collection itself.
std::string stateWith(const std::string& collection)
{
    return R"( "repository"={ "packages"={)" + collection + "}}" + goldenManual + goldenPostponed;
}

} // namespace

TEST(StateFileTest, GoldenStateLoadsEveryFieldAndSavesTheSameBytes)
{
    State s;
    s.load(goldenState());
    EXPECT_TRUE(s.errors.lines.empty());
    EXPECT_EQ(s.ids(), "app 2.0,app 1.5,lib 1.0");
    EXPECT_EQ(State::names(s.manual), "app,ghost");
    EXPECT_EQ(State::names(s.postponed), "lib");

    const PackageRecord_t& app = s.record(L"app", L"2.0");
    EXPECT_EQ(utf8(app.installer), "1.2");
    // This must be an ASSERT, because the lines below index into the list and would go out of
    // range if it were shorter.
    ASSERT_EQ(app.depends.getCount(), 3u);
    EXPECT_EQ(utf8(app.depends[0].name), "lib");
    EXPECT_EQ(app.depends[0].relation, PackageReference_t::relGreaterEq);
    EXPECT_EQ(utf8(app.depends[0].version), "1.0");
    EXPECT_EQ(app.depends[2].relation, PackageReference_t::relLess);
    // The reference "x (< )" has a relation but no version. It is accepted as it stands and has to
    // be written back in the same form.
    EXPECT_TRUE(app.depends[2].version.isEmpty());
    EXPECT_EQ(utf8(app.conflicts[0].toString()), "old (< 2)");
    EXPECT_EQ(app.replaces.getCount(), 0u);
    EXPECT_EQ(utf8(app.implements[0].toString()), "virt (= 2.0)");
    EXPECT_EQ(app.triggers[0].relation, PackageReference_t::relNotEqual);
    EXPECT_EQ(utf8(app.script(ScriptKind::install)), "app_2_0.install.bat");
    EXPECT_EQ(utf8(app.script(ScriptKind::uninstall)), "app_2_0.uninstall.bat");
    EXPECT_TRUE(app.script(ScriptKind::postInstall).isEmpty());
    EXPECT_EQ(utf8(app.script(ScriptKind::reconfigure)), "re.bat");
    EXPECT_EQ(utf8(app.appName), "The \"App\" \\ editor");
    EXPECT_EQ(utf8(app.md5), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(utf8(app.source), "\\\\server\\share\\repo");
    // 3000000000 is above the signed 32-bit maximum of 2147483647 but still fits an unsigned one,
    // so it catches a signed conversion.
    EXPECT_EQ(app.size, 3000000000ull);
    EXPECT_FALSE(app.isLib);
    EXPECT_FALSE(app.isGroup);
    EXPECT_EQ(utf8(app.location), "app-2.0.zip");
    ASSERT_EQ(app.downloads.getCount(), 2u);
    EXPECT_EQ(utf8(app.downloads[0].url), "http://h/x.bin");
    EXPECT_EQ(utf8(app.downloads[0].target), "x.bin");
    // 5000000000 does not fit 32 bits at all: cut down to them it would become 705032704.
    EXPECT_EQ(app.downloads[0].size, 5000000000ull);
    EXPECT_EQ(utf8(app.downloads[0].md5), "ff");
    EXPECT_EQ(utf8(app.downloads[1].target), "y.dat");
    EXPECT_EQ(app.updateMode, 2);

    const PackageRecord_t& old = s.record(L"app", L"1.5");
    EXPECT_TRUE(old.isGroup);
    EXPECT_EQ(old.updateMode, -1);
    const PackageRecord_t& lib = s.record(L"lib", L"1.0");
    EXPECT_TRUE(lib.isLib);
    // 4294967296 is 2 to the power of 32, the smallest size whose low 32 bits are all zero again;
    // a truncated size would read as 0.
    EXPECT_EQ(lib.size, 4294967296ull);
    EXPECT_EQ(utf8(lib.appName), "Bibliothèque ✓");

    // The byte comparison also covers fields not checked one by one above, such as the second
    // download's url.
    EXPECT_EQ(s.save(), goldenState());
}

TEST(StateFileTest, ReformattedAndReorderedInputLoadsTheSame)
{
    // Line breaks and blanks wherever the reader takes them, record sections in reverse order, top-level
    // sections in another order with an unknown one first.
    std::string collection = "\r\n[";
    bool first = true;
    // The loop variable is a copy on purpose, since the sections are reversed in place.
    for (GoldenPackage p : goldenPackages())
    {
        std::reverse(p.sections.begin(), p.sections.end());
        // From the second record on, the comma comes after the line break and indent, so the
        // reader must take blanks before a separator as well as after it.
        collection += first ? "\r\n  " : "\r\n  ,";
        first = false;
        collection += joinPackage(p, "\r\n\t");
    }
    collection += "\r\n]\r\n";
    // The unknown section nests a list, a string and a braced section. It must be skipped as a
    // whole, with its inner brackets matched, or the sections behind it would be misread. 'other'
    // tests the same inside 'repository'.
    const std::string text = " \"future\"={[ \"q\", {\"r\"={1}}]}\n" + goldenPostponed + "\n" + goldenManual +
                             "\n \"repository\"={\n \"other\"={ \"x\"}\n \"packages\"={" + collection +
                             "}\n}\n";
    State s;
    s.load(text);
    EXPECT_TRUE(s.errors.lines.empty());
    // The order of the output is the writer's own and doesn't follow the input, so the golden
    // bytes come back.
    EXPECT_EQ(s.save(), goldenState());
}

TEST(StateFileTest, IndexAndStateReadAsEachOther)
{
    State index;
    index.loadAsIndex(goldenIndex());
    EXPECT_EQ(index.ids(), "app 2.0,app 1.5,lib 1.0");
    EXPECT_EQ(index.saveAsIndex(), goldenIndex());

    State stateAsIndex;
    // In a state file the packages lie inside 'repository', which is an unknown section to an
    // index load. It is skipped, and the result is an empty index without an error.
    stateAsIndex.loadAsIndex(goldenState());
    EXPECT_EQ(stateAsIndex.ids(), "");

    State indexAsState;
    // The name put in beforehand shows that a state load empties the sets first: it is gone
    // although the text has no 'manualPkgs' section.
    indexAsState.manual.insert(String(L"stale"));
    // A text with none of the three state sections loads as empty without an error. A missing
    // section is an error only when another of them is present, as the damaged cases below show.
    indexAsState.load(goldenIndex());
    EXPECT_EQ(indexAsState.ids(), "");
    EXPECT_EQ(State::names(indexAsState.manual), "");

    // For an index, blank text means no packages; the state loader raises on the same input.
    for (const char* empty : {"", "  \r\n", R"( "unknown"={5})"})
    {
        State i;
        i.loadAsIndex(empty);
        EXPECT_EQ(i.ids(), "") << empty;
    }
    State unknown;
    unknown.load(R"( "unknown"={5})");
    EXPECT_EQ(unknown.ids(), "");
}

// Every save writes the three sections: an empty state file is a cut one, not an empty installation.
TEST(StateFileTest, AnEmptyStateFileRaises)
{
    for (const char* empty : {"", "  \r\n\t"})
    {
        State s;
        // The name put in beforehand must be gone after the failure too, so the sets are emptied
        // even when there is nothing to read.
        s.manual.insert(String(L"kept?"));
        EXPECT_EQ(failure([&] { s.load(empty); }), "The file is empty") << '"' << empty << '"';
        EXPECT_EQ(State::names(s.manual), "");
    }
}

TEST(StateFileTest, DamagedTopLevelRaisesInsteadOfLoadingLess)
{
    // A complete 'repository' section without the name sets, from which the cases build cut and
    // doubled files.
    const std::string repo = R"( "repository"={ "packages"={)" + goldenCollection() + "}}";
    struct Case
    {
        const char* name;
        std::string text;
        // Only the beginning of the message is compared, so a case may leave out whatever follows.
        const char* expected;
    };
    const Case cases[] = {
        {"manualPkgs first and alone", goldenManual, "Section 'repository' is missing"},
        {"cut after the packages", repo, "Section 'manualPkgs' is missing"},
        {"cut after manualPkgs", repo + goldenManual, "Section 'postponed' is missing"},
        {"repository twice", repo + repo + goldenManual + goldenPostponed,
         "Section 'repository' stands more than once"},
        {"repository without packages", R"( "repository"={ "pkgs"={[]}})" + goldenManual + goldenPostponed,
         "Exception has been thrown inside of section 'repository', because:\r\nSection 'packages' is "
         "missing"},
        {"stray text after the sections", goldenState() + " ]", "Expecting section instead ']'"},
        {"stray text in repository", R"( "repository"={ "packages"={[]} 5})" + goldenManual + goldenPostponed,
         "Exception has been thrown inside of section 'repository', because:\r\nExpecting section instead "
         "'5'"},
    };
    for (const Case& c : cases)
    {
        // In several cases the fault comes after the whole collection has been read, for example
        // the stray bracket behind the golden state. The packages already loaded must then be
        // dropped along with the names.
        State s;
        s.manual.insert(String(L"kept?"));
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the message begins with the expected text. The second load runs only when the check
        // fails, to show the full message.
        EXPECT_EQ(failure([&] { s.load(c.text); }).rfind(c.expected, 0), 0u) << c.name << ": "
                                                                             << failure(
                                                                                    [&]
                                                                                    {
                                                                                        State t;
                                                                                        t.load(c.text);
                                                                                    });
        // A failed load leaves nothing behind that could be saved as a smaller state.
        EXPECT_EQ(s.ids(), "") << c.name;
        EXPECT_EQ(State::names(s.manual), "") << c.name;
    }
    // Two 'packages' sections are neither merged nor is one preferred: the index load raises, like
    // the state load on a second 'repository'.
    State index;
    EXPECT_EQ(failure([&] { index.loadAsIndex(goldenIndex() + goldenIndex()); }),
              "Section 'packages' stands more than once");
}

TEST(StateFileTest, UnsafeRecordsAreRefusedAndReported)
{
    // This record follows the tested one in each case. It loads only if the reader stands at the
    // right place after a refusal.
    const std::string fine = R"( "ok" "1")";
    struct Case
    {
        std::string head;
        std::string sections;
        const char* error; // the reported line, or nullptr when the record loads
    };
    // Names may hold separators or reserved device names, but fields used directly as files, such
    // as location, scripts and download targets, must be plain file names. In the raw strings a
    // doubled backslash is the file's escape for one; in the ordinary strings of the expected
    // lines it is the C++ escape. Both therefore mean a single backslash.
    const Case cases[] = {
        // Names and versions become files only in their file-name form: these are safe.
        {R"( "..\\evil" "1")", "", nullptr},
        {R"( "a/b" "1")", "", nullptr},
        {R"( "c:x" "1")", "", nullptr},
        {R"( "CON" "1")", "", nullptr},
        {R"( "nul.txt" "1")", "", nullptr},
        {R"( "Com1" "1:2.")", "", nullptr},
        {R"( "a,b" "1")", "", "a,b 1: Package 'a,b 1' refused: name 'a,b' holds a comma or a line break"},
        {R"~( "f(x)" "1")~", "", "f(x) 1: Package 'f(x) 1' refused: name 'f(x)' holds a parenthesis"},
        {R"( "" "1")", "", " 1: Package ' 1' refused: name '' is empty"},
        {R"( "x" "")", "", nullptr}, // an empty version names no file
        {R"( "x" "1\\..\\..")", "", nullptr},
        {"\"x\" \"1\x01\"", "",
         "x 1\x01: Package 'x 1\x01' refused: version '1\x01' holds a control character"},
        {R"( "x" "1,2")", "", "x 1,2: Package 'x 1,2' refused: version '1,2' holds a comma or a line break"},
        {R"( "x" "1")", R"( "location"={ "..\\..\\boot.zip"})",
         "x 1: Package 'x 1' refused: location '..\\..\\boot.zip' is not a plain file name"},
        {R"( "x" "1")", R"( "install"={ "\\\\host\\s.bat"})",
         "x 1: Package 'x 1' refused: install '\\\\host\\s.bat' is not a plain file name"},
        {R"( "x" "1")", R"( "reconfigure"={ "run. "})",
         "x 1: Package 'x 1' refused: reconfigure 'run. ' is not a plain file name"},
        {R"( "x" "1")", R"( "downloads"={[ "url"={ "http://h/a"} "target"={ "../a"}]})",
         "x 1: Package 'x 1' refused: download target '../a' is not a plain file name"},
        {R"( "x" "1")", R"( "downloads"={[ "url"={ "http://h/a"}]})",
         "x 1: Package 'x 1' refused: download target '' is not a plain file name"},
        {R"( "x" "1")", R"~( "implements"={[ "..\\v (= 1)"]})~", nullptr},
        {R"( "x" "1")", R"~( "implements"={[ "v,w (= 1)"]})~",
         "x 1: Package 'x 1' refused: implemented name 'v,w' holds a comma or a line break"},
        {R"( "x" "1")", "  \"appname\"={ \"A\r\n*x\"}",
         "x 1: Package 'x 1' refused: appname 'A\r\n*x' holds a comma or a line break"},
        {R"( "x" "1")", "  \"appname\"={ \"a\tb\"}", nullptr},
        {R"( "x" "1")", R"( "location"={ "x-1.0.zip"} "install"={ ".hidden"})",
         "x 1: Package 'x 1' refused: install '.hidden' is not a plain file name"},
        {R"( "CONSOLE" "1.0")", R"~( "location"={ "my pkg (v1).zip"})~", nullptr},
        {R"( "x" "latest")", R"( "implements"={[ "v"]})", nullptr},
    };
    for (const Case& c : cases)
    {
        State s;
        s.load(stateWith("[" + c.head + c.sections + "," + fine + "]"));
        // The count is asserted first because the next check reads element 0. One refused record
        // must give exactly one line, even if it has more than one fault.
        ASSERT_EQ(s.errors.lines.size(), c.error ? 1u : 0u) << c.head << c.sections;
        if (c.error)
        {
            EXPECT_EQ(s.errors.lines[0], c.error);
            EXPECT_EQ(s.ids(), "ok 1"); // the rest of the file loads
        }
        else
        {
            // Two packages are the tested one and "ok"; a record dropped without a report would
            // leave only one.
            EXPECT_EQ(s.packages.getCount(), 2u) << c.head;
        }
    }
}

TEST(StateFileTest, RecordFieldsAndSizes)
{
    struct Case
    {
        const char* name;
        std::string sections;
        std::string expected; // size|updateMode|url|target|dsize|md5 or an error message
    };
    // The refused sizes are one past the largest 64-bit value, and 4294967295 does not fit a
    // signed 32-bit update mode. Digits must follow the brace directly, so a blank before 12 gives
    // 0. Sections of a record may come in any order, but inside a download the order counts: with
    // the target first, only the target is kept and the url, size and md5 stay empty or 0.
    const Case cases[] = {
        {"defaults", "", "0|0||||"},
        {"largest 64-bit size", R"( "size"={18446744073709551615})", "18446744073709551615|0||||"},
        {"size beyond 64 bits refused", R"( "size"={18446744073709551616})", "18446744073709551616"},
        {"size without digits", R"( "size"={ 12})", "0|0||||"},
        {"negative update mode", R"( "updateMode"={-3})", "0|-3||||"},
        {"update mode beyond 32 bits refused", R"( "updateMode"={4294967295})", "4294967295"},
        {"download beyond 32 bits",
         R"( "downloads"={[ "url"={ "u"} "target"={ "t"} "size"={4294967297} "md5"={ "m"}]})",
         "0|0|u|t|4294967297|m"},
        {"download target before url",
         R"( "downloads"={[ "target"={ "t"} "url"={ "u"} "size"={9} "md5"={ "m"}]})", "0|0||t|0|"},
        {"future field and reordered", R"( "zz"={[{}]} "updateMode"={1} "size"={7})", "7|1||||"},
    };
    for (const Case& c : cases)
    {
        State s;
        // An empty result means that the text loaded; the fields are then put in its place for the
        // comparison.
        std::string result = failure([&] { s.load(stateWith(R"([ "x" "1")" + c.sections + "]")); }, true);
        if (result.empty())
        {
            const PackageRecord_t& r = s.record(L"x", L"1");
            result = std::to_string(r.size) + "|" + std::to_string(r.updateMode) + "|";
            // Both branches add three separators, so a record without downloads ends in empty
            // places: the defaults give "0|0||||".
            if (r.downloads.getCount())
                result += utf8(r.downloads[0].url) + "|" + utf8(r.downloads[0].target) + "|" +
                          std::to_string(r.downloads[0].size) + "|" + utf8(r.downloads[0].md5);
            else
                result += "|||";
        }
        else
        {
            // The expected text of a refused number is the part of the message before its first
            // comma, which is the number itself.
            result = result.substr(0, result.find(','));
        }
        EXPECT_EQ(result, c.expected) << c.name;
    }

    // Sizes above 32 bits are written as their digits and read back unchanged.
    State s;
    // Built in memory with most fields left at their defaults, so this also shows that a sparse
    // record can be saved and loaded.
    PackageRecord_t r;
    r.size = 0xFFFFFFFFFFFFFFFFull;
    r.downloads.add(PackageDownloadRef_t{String(L"u"), String(L"t"), 6000000000ull, String(L"m")});
    s.packages.insert(PackageID_t(String(L"big"), String(L"1")), r);
    // A fresh State makes sure that the sizes checked below come from the saved text.
    State back;
    back.load(s.save());
    EXPECT_EQ(back.record(L"big", L"1").size, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(back.record(L"big", L"1").downloads[0].size, 6000000000ull);
}

TEST(StateFileTest, CollectionRules)
{
    // The first record of an identity wins; names sets drop repeats.
    State s;
    // The versions "1" and " 1" count as the same identity, so the second record is dropped
    // without an error and "first.zip" stays. The manual names b, a, b come out as "a,b".
    s.load(
        R"( "repository"={ "packages"={[ "a" "1" "location"={ "first.zip"}, "a" " 1" "location"={ "second.zip"}]}})"
        R"( "manualPkgs"={[ "b", "a", "b"]} "postponed"={[]})");
    EXPECT_EQ(s.ids(), "a 1");
    EXPECT_EQ(utf8(s.record(L"a", L"1").location), "first.zip");
    EXPECT_EQ(State::names(s.manual), "a,b");

    // A reference that does not parse ends the load, naming the sections and the package it stood in
    // (outermost first) before the error itself.
    State bad;
    // Unlike an unsuitable name, which costs only its own record, an unparsable reference stops
    // the whole load. Here "x y" has a second word where only a parenthesised relation could
    // follow the name.
    EXPECT_EQ(failure([&] { bad.load(stateWith(R"([ "a" "1" "depends"={[ "x y"]}])")); }),
              "Exception has been thrown inside of section 'repository', because:\r\n"
              "Exception has been thrown inside of section 'packages', because:\r\n"
              "Package 'a 1' cannot be read, because:\r\n"
              "Invalid parameter 1: 'Unable parse reference'");
    // A record cut off ends the load with the end-of-input error.
    EXPECT_NE(failure([&] { bad.load(R"( "repository"={ "packages"={[ "a" "1" "size"={5)"); }), "");
    // A missing version is a syntax error, not a skipped record: the next section name is taken for the
    // version and its "=" stands where a section must.
    EXPECT_EQ(failure([&] { bad.load(stateWith(R"([ "a" "size"={5}])")); }, true),
              "Expecting section instead '='");
}
