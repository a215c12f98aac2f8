// Repository_t: candidates and their weights, relation look-ups and their errors, merging with the
// installer-version filter, extra locations, update ranking, the index round trip and cut indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/InvalidParamException.h"
#include "framework/core/MessageImpl.h"
#include "setup/packages/PathSeparator.h"
#include "setup/packages/Repository_t.h"
#include "setup/packages/tests/RepositoryTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

// The record is empty but for its appName, so a test that adds two records under one identity can
// tell by that text which one was kept.
PackageRecord_t appRecord(const wchar_t* appName)
{
    PackageRecord_t r;
    r.appName = String(appName);
    return r;
}

// "name version@weight" of every candidate, in the order reported.
std::string candidates(Repository_t& repo, const wchar_t* reference)
{
    // The functor holds a pointer, not the string itself: its call operator is const yet must
    // append, and a copy of the functor still writes into the caller's string.
    struct Collect
    {
        std::string* out;
        void operator()(const PackageIDRef_t& c) const
        {
            *out += (out->empty() ? "" : ",") + utf8(c.id->toString()) + "@" + std::to_string(c.weight);
        }
    };
    std::string out;
    MessageImpl<Collect, void, const PackageIDRef_t&> onCandidate(Collect{&out});
    repo.findCandidates(ref(reference), onCandidate);
    return out;
}

// The versions of x go in out of order (1.0, 3.0, 2.0), so a weight taken from the order of adding
// would show. The names w and xy stand on either side of x in the map: a look-up that runs past
// the name, or matches only its beginning, would report them.
class RepositoryWithVersions : public ::testing::Test
{
protected:
    ~RepositoryWithVersions() noexcept override {}
    void SetUp() override
    {
        for (const wchar_t* v : {L"1.0", L"3.0", L"2.0"})
            repo.addPackage(pid(L"x", v), PackageRecord_t(), String(L"C:\\repo"));
        repo.addPackage(pid(L"xy", L"5.0"), PackageRecord_t(), String(L"C:\\repo"));
        repo.addPackage(pid(L"w", L"5.0"), PackageRecord_t(), String(L"C:\\repo"));
    }
    Repository_t repo;
};

// The newest version weighs 1 and each older one half of the next newer: 3.0 gives 1, 2.0 gives
// 0.5, 1.0 gives 0.25. The rank is counted before the version condition is applied, so under "x (<
// 3.0)" version 2.0 still weighs 0.5 although it is the best match left.
TEST_F(RepositoryWithVersions, CandidateWeightsFollowTheVersionRankAmongAllVersionsOfTheName)
{
    struct Case
    {
        const wchar_t* reference;
        const char* expected;
    };
    // Candidates are expected newest first. The absent names v and xyz would sort before and after
    // all names in the map, so a search that ends at either edge is covered too.
    const Case cases[] = {
        {L"x (< 3.0)", "x 2.0@0.500000,x 1.0@0.250000"},
        {L"x", "x 3.0@1.000000,x 2.0@0.500000,x 1.0@0.250000"},
        {L"x (= 1.0)", "x 1.0@0.250000"},
        {L"x (<> 2.0)", "x 3.0@1.000000,x 1.0@0.250000"},
        {L"x (> 3.0)", ""},
        {L"xy", "xy 5.0@1.000000"},
        {L"v", ""},
        {L"xyz", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(candidates(repo, c.reference), c.expected) << utf8(String(c.reference));
}

TEST_F(RepositoryWithVersions, RelationLookupsReturnTheRecordListsAndNameTheMissingIdentity)
{
    // Each of the four lists gets a different content, so a look-up that returned a neighbouring
    // list would fail on its text.
    PackageRecord_t r;
    r.depends = refs({L"a (>= 1)", L"b"});
    r.conflicts = refs({L"c (< 2)"});
    r.replaces = refs({L"d"});
    r.triggers = refs({L"e (= 1)"});
    repo.addPackage(pid(L"p", L"1.0"), r, String(L"C:\\repo"));

    using Lookup = const ISolverSource_t::RefList& (Repository_t::*)(const PackageID_t&);
    struct Case
    {
        Lookup lookup;
        const char* present;
        const char* text;
        const char* function;
    };
    // Each row ties a look-up to its own message and function name. A new relation look-up needs a
    // row here with both, as the wording differs from one to the next.
    const Case cases[] = {
        {&Repository_t::getRequired, "a (>= 1),b", "Required package is not found: p 9.0",
         "TrmSetup::Repository_t::getRequired"},
        {&Repository_t::getConflicts, "c (< 2)", "Conflict package is not found: p 9.0",
         "TrmSetup::Repository_t::getConflicts"},
        {&Repository_t::getReplaces, "d", "Replaces package is not found: p 9.0",
         "TrmSetup::Repository_t::getReplaces"},
        {&Repository_t::getTriggers, "e (= 1)", "Triggers package is not found: p 9.0",
         "TrmSetup::Repository_t::getTriggers"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(refsText((repo.*c.lookup)(pid(L"p", L"1.0"))), c.present);
        try
        {
            (repo.*c.lookup)(pid(L"p", L"9.0"));
            // ADD_FAILURE lets the loop go on to the remaining look-ups, where FAIL would leave
            // the test at the first one that did not raise.
            ADD_FAILURE() << c.function << " did not raise";
        }
        catch (const InvalidParamException& e)
        {
            EXPECT_EQ(e.getParamNr(), 1u);
            EXPECT_EQ(utf8(e.getText()), c.text);
            // The exception builds its own message from the number and the text, for example
            // "Invalid parameter 1: 'Required package is not found: p 9.0'".
            EXPECT_EQ(ownMessage(e), std::string("Invalid parameter 1: '") + c.text + "'");
            // The location must name the look-up that was called: a helper shared by the four that
            // raised under its own name would fail here.
            EXPECT_STREQ(e.getLocation().function, c.function);
        }
    }
}

TEST_F(RepositoryWithVersions, TheSolverInterfaceReachesTheSameAnswers)
{
    ISolverSource_t& source = repo;
    // An absent identity raises, while a present one without relations (x 2.0 below) gives an
    // empty list. A caller can therefore tell "unknown" from "needs nothing".
    EXPECT_THROW(source.getRequired(pid(L"x", L"4.0")), InvalidParamException);
    EXPECT_EQ(source.getConflicts(pid(L"x", L"2.0")).getCount(), 0u);
}

TEST(Repository, AddingAPresentIdentityKeepsTheFirstRecordAndSource)
{
    Repository_t repo;
    repo.addPackage(pid(L"a", L"1.0"), appRecord(L"first"), String(L"C:\\one"));
    // Record and source must be kept or replaced together. Taking only the source of the second
    // call would pair the first record with a location it did not come from.
    repo.addPackage(pid(L"a", L"1.0"), appRecord(L"second"), String(L"C:\\two"));
    EXPECT_EQ(utf8(repo.packages.find(pid(L"a", L"1.0"))->value.appName), "first");
    EXPECT_EQ(utf8(repo.getSource(pid(L"a", L"1.0"))), "C:\\one");
    // An identity without a source gives an empty text and no exception, unlike the relation
    // look-ups.
    EXPECT_EQ(utf8(repo.getSource(pid(L"a", L"2.0"))), "");
}

TEST(Repository, MergeSkipsRecordsNeedingANewerInstallerAndTheFirstSourceWins)
{
    struct Case
    {
        const wchar_t* instver;
        bool taken;
    };
    // The rows put the limit between 1.2.4, still taken, and 1.2.5. An empty requirement is met,
    // and "latest", which is no version number, is refused. 1.10 shows that versions are compared
    // part by part: 10 is greater than 2, so it is newer than 1.2.4, although as plain text it
    // would sort before it.
    const Case cases[] = {{L"", true},       {L"1.2.4", true},   {L"1.2.3", true}, {L"1.0", true},
                          {L"1.2.5", false}, {L"latest", false}, {L"1.10", false}, {L"2", false}};
    Repository_t first;
    Repository_t second;
    int n = 0;
    for (const Case& c : cases)
    {
        PackageRecord_t r = appRecord(L"one");
        r.installer = String(c.instver);
        // Row n becomes package p with version n, so each row has an identity of its own. The
        // checking loop below counts the same way and must walk the rows in the same order.
        const String version(std::to_wstring(++n).c_str());
        first.addPackage(PackageID_t(String(L"p"), version), r, String());
    }
    // Only p 1 is in both repositories, to show which one wins; q 1 shows that the second merge
    // still adds what is new.
    second.addPackage(pid(L"p", L"1"), appRecord(L"two"), String());
    second.addPackage(pid(L"q", L"1"), appRecord(L"two"), String());

    Repository_t merged;
    // The records were added with empty sources: the location given to merge is what getSource
    // returns afterwards.
    merged.merge(first, String(L"C:\\one"));
    merged.merge(second, String(L"http://h/two"));

    n = 0;
    for (const Case& c : cases)
    {
        const PackageID_t id(String(L"p"), String(std::to_wstring(++n).c_str()));
        const PackageMap_t::Pair* entry = merged.packages.find(id);
        EXPECT_EQ(entry != nullptr, c.taken) << utf8(String(c.instver));
        if (n == 1)
        {
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(utf8(entry->value.appName), "one");
            EXPECT_EQ(utf8(merged.getSource(id)), "C:\\one");
        }
    }
    EXPECT_EQ(utf8(merged.getSource(pid(L"q", L"1"))), "http://h/two");
    // The filter must skip the source along with the record, or the two maps would differ in size.
    EXPECT_EQ(merged.packages.getCount(), merged.sources.getCount());
    // A skipped record leaves no source behind either.
    EXPECT_EQ(utf8(merged.getSource(pid(L"p", L"5"))), "");
}

TEST(Repository, MergedRecordsShareTheirTexts)
{
    Repository_t other;
    other.addPackage(pid(L"a", L"1.0"), appRecord(L"shared"), String());
    Repository_t repo;
    repo.merge(other, String(L"C:\\x"));
    // The addresses are compared, not the contents: equal contents would also hold for a copied
    // text, while one address proves that both records use the same buffer.
    EXPECT_EQ(repo.packages.find(pid(L"a", L"1.0"))->value.appName.getData(),
              other.packages.find(pid(L"a", L"1.0"))->value.appName.getData());
}

TEST(Repository, PathSeparatorFollowsTheKindOfLocation)
{
    struct Case
    {
        const wchar_t* text;
        bool url;
        const char* joined;
    };
    const Case cases[] = {
        {L"http://h/r", true, "http://h/r/"},
        {L"https://h", true, "https://h/"},
        {L"http://h/r/", true, "http://h/r//"},
        {L"HTTP://h/r", false, "HTTP://h/r\\"},
        {L"Https://h", false, "Https://h\\"},
        {L"http:/h", false, "http:/h\\"},
        {L"C:\\repo", false, "C:\\repo\\"},
        {L"C:\\repo\\", false, "C:\\repo\\\\"},
        {L"\\\\srv\\share", false, "\\\\srv\\share\\"},
        {L"", false, "\\"},
        {L"http://", true, "http:///"},
        {L"ftp://h", false, "ftp://h\\"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(isUrl(String(c.text)), c.url) << utf8(String(c.text));
        EXPECT_EQ(utf8(appendPathSeparator(String(c.text))), c.joined);
    }
}

TEST(Repository, ExtraLocationJoinsSourceExtraAndName)
{
    Repository_t repo;
    repo.addPackage(pid(L"f", L"1"), PackageRecord_t(), String(L"C:\\repo"));
    repo.addPackage(pid(L"h", L"1"), PackageRecord_t(), String(L"https://h/r"));
    repo.addPackage(pid(L"t", L"1"), PackageRecord_t(), String(L"C:\\repo\\"));
    // The result is source, "extra" and package name, joined by the separator that fits the
    // source; the version does not appear, so versions from one source share the location. A
    // source that ends in a backslash keeps it and gets another. An unknown identity has an empty
    // source, which leaves "\extra\none".
    EXPECT_EQ(utf8(repo.getExtraLocation(pid(L"f", L"1"))), "C:\\repo\\extra\\f");
    EXPECT_EQ(utf8(repo.getExtraLocation(pid(L"h", L"1"))), "https://h/r/extra/h");
    EXPECT_EQ(utf8(repo.getExtraLocation(pid(L"t", L"1"))), "C:\\repo\\\\extra\\t");
    EXPECT_EQ(utf8(repo.getExtraLocation(pid(L"none", L"1"))), "\\extra\\none");
}

TEST(Repository, RankUpdatesHalvesTheWeightPerNewerVersionOnOffer)
{
    Repository_t offer;
    for (const wchar_t* v : {L"1.0", L"2.0", L"3.0"})
        offer.addPackage(pid(L"a", v), PackageRecord_t(), String());
    offer.addPackage(pid(L"b", L"1.0"), PackageRecord_t(), String());
    offer.addPackage(pid(L"b", L"2.0"), PackageRecord_t(), String());

    Repository_t installed;
    installed.addPackage(pid(L"a", L"1.0"), PackageRecord_t(), String());
    installed.addPackage(pid(L"b", L"2.0"), PackageRecord_t(), String());
    installed.addPackage(pid(L"c", L"1.0"), PackageRecord_t(), String());

    // a 1.0 has two newer versions on offer, 2.0 and 3.0, so its weight is halved twice: 1, 0.5,
    // 0.25. b 2.0 is the newest on offer and c is not on offer at all, so both stay at 1. The set
    // gives the heaviest first, and c before b at equal weight.
    PackageIDRefSet_t ranked = installed.rankUpdates(offer);
    std::string got;
    for (auto it = ranked.getFwIter(); it.hasItems();)
    {
        const PackageIDRef_t& r = it.getNext();
        got += (got.empty() ? "" : ",") + utf8(r.id->toString()) + "@" + std::to_string(r.weight);
        // The identities are the repository's own.
        EXPECT_EQ(r.id, &installed.packages.find(*r.id)->key);
    }
    EXPECT_EQ(got, "c 1.0@1.000000,b 2.0@1.000000,a 1.0@0.250000");
    EXPECT_EQ(Repository_t().rankUpdates(offer).getCount(), 0u);
}

TEST(Repository, IndexRoundTripKeepsRecordsAndLoadEmptiesOnlyThePackageMap)
{
    Repository_t repo;
    PackageRecord_t r = appRecord(L"App");
    r.depends = refs({L"lib (>= 1.0)"});
    r.implements = refs({L"v (= 2)"});
    // The size is above 2147483647, the largest signed 32-bit number, so a writer or reader that
    // went through such a type would lose it.
    r.size = 3000000000u;
    repo.addPackage(pid(L"app", L"2.0"), r, String(L"C:\\src"));
    repo.addPackage(pid(L"lib", L"1.0"), PackageRecord_t(), String(L"C:\\src"));
    const std::string text = indexText(repo);
    // An index holds its packages without the "repository" key.
    EXPECT_EQ(text.find("\"repository\""), std::string::npos);

    Repository_t back;
    back.addPackage(pid(L"old", L"1"), PackageRecord_t(), String(L"C:\\old"));
    back.load(CorvaneTest::memoryInput(text));
    EXPECT_EQ(idsOf(back.packages), "app 2.0,lib 1.0");
    const PackageRecord_t& got = back.packages.find(pid(L"app", L"2.0"))->value;
    EXPECT_EQ(utf8(got.appName), "App");
    EXPECT_EQ(refsText(got.depends), "lib (>= 1.0)");
    EXPECT_EQ(got.size, 3000000000u);
    // The load dropped the record of old 1 but left its source, so after a load a source alone
    // does not prove that the package is present.
    EXPECT_EQ(utf8(back.getSource(pid(L"old", L"1"))), "C:\\old");
    // Saving what was loaded must give the same text again, which also covers fields not compared
    // one by one above.
    EXPECT_EQ(indexText(back), text);
}

// An index that ends early, at any point after its first token, fails whole: nothing of it is merged.
TEST(Repository, ACutIndexMergesNothing)
{
    Repository_t repo;
    for (const wchar_t* name : {L"alpha", L"beta", L"gamma"})
    {
        PackageRecord_t r = appRecord(name);
        r.depends = refs({L"lib (>= 1.0)"});
        repo.addPackage(PackageID_t(String(name), String(L"1.0")), r, String());
    }
    std::string text = indexText(repo);
    // Blanks at the end are dropped first: a cut among them would leave a complete index, which
    // loads without an error and would fail the test.
    while (!text.empty() && Reader_t::isSpace(static_cast<wchar_t>(text.back())))
        text.pop_back();
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    ASSERT_NE(first, std::string::npos);

    // The uncut text has to load, otherwise the exceptions below could come from the text itself
    // and not from the cut.
    Repository_t full;
    full.loadAndMerge(CorvaneTest::memoryInput(text), String(L"http://h/r"));
    EXPECT_EQ(idsOf(full.packages), "alpha 1.0,beta 1.0,gamma 1.0");

    // Cuts run from just after the first character of the first token up to the loss of the last
    // character alone. Empty and blank texts are left out.
    for (std::size_t cut = first + 1; cut < text.size(); ++cut)
    {
        Repository_t target;
        // The target already holds a package, so the checks show both that nothing was added and
        // that a failed load leaves the earlier content and its source in place.
        target.addPackage(pid(L"kept", L"1"), PackageRecord_t(), String(L"C:\\k"));
        EXPECT_THROW(
            target.loadAndMerge(CorvaneTest::memoryInput(text.substr(0, cut)), String(L"http://h/r")),
            Exception)
            << "cut at " << cut << ": " << text.substr(0, cut);
        EXPECT_EQ(idsOf(target.packages), "kept 1");
        EXPECT_EQ(target.sources.getCount(), 1u);
    }
}

TEST(Repository, MetapackagesComeFromImplementsAndNeverReplaceAnEntry)
{
    Repository_t repo;
    PackageRecord_t p = appRecord(L"P app");
    // v is implemented by p and q and exists nowhere as a package, while w 1 is also added as a
    // real package below. The first must be created, the second left as it is.
    p.implements = refs({L"v (= 2.0)", L"w (= 1)"});
    p.source = String(L"origin");
    p.updateMode = PackageRecord_t::updateManual;
    p.size = 77;
    p.md5 = String(L"abc");
    repo.addPackage(pid(L"p", L"1.0"), p, String(L"C:\\r"));
    PackageRecord_t q = appRecord(L"Q app");
    q.implements = refs({L"v (= 2.0)"});
    repo.addPackage(pid(L"q", L"1.0"), q, String(L"C:\\r"));
    repo.addPackage(pid(L"w", L"1"), appRecord(L"real w"), String(L"C:\\r"));

    repo.createMetapackages();
    EXPECT_EQ(idsOf(repo.packages), "p 1.0,q 1.0,v 2.0,w 1");
    const PackageRecord_t& v = repo.packages.find(pid(L"v", L"2.0"))->value;
    // The metapackage requires the exact version of its implementer, here p 1.0, which comes
    // before q in the map. It conflicts with lower versions of its own name, so v 1.0 could not
    // stay beside v 2.0.
    EXPECT_EQ(refsText(v.depends), "p (= 1.0)");
    EXPECT_EQ(refsText(v.conflicts), "v (< 2.0)");
    // Name, origin and update mode are taken over from the implementer. Size, md5 and the
    // implements list are not, as the checks below show: p has size 77, v has 0.
    EXPECT_EQ(utf8(v.appName), "P app");
    EXPECT_EQ(utf8(v.source), "origin");
    EXPECT_EQ(v.updateMode, PackageRecord_t::updateManual);
    EXPECT_TRUE(v.isLib);
    EXPECT_EQ(v.size, 0u);
    EXPECT_TRUE(v.md5.isEmpty());
    EXPECT_EQ(v.implements.getCount(), 0u);
    // This fixed text in place of a location marks a created entry; the real w keeps the source it
    // was added with.
    EXPECT_EQ(utf8(repo.getSource(pid(L"v", L"2.0"))), "\\metapackages\\");
    EXPECT_EQ(utf8(repo.packages.find(pid(L"w", L"1"))->value.appName), "real w");
    EXPECT_EQ(utf8(repo.getSource(pid(L"w", L"1"))), "C:\\r");
}

// Several packages implement virt: its metapackage requires the first in map order that can be installed in
// some order from the repository alone. One of two that need each other is passed over whatever the names;
// an implementer that needs another implemented name counts when one of that name's implementers can come;
// when none can, the first.
TEST(Repository, AMetapackageRequiresAnImplementerThatCanCome)
{
    struct Package
    {
        // A null implements stands for a package that implements nothing and is there only to be
        // required.
        const wchar_t* name;
        std::vector<const wchar_t*> depends;
        const wchar_t* implements;
    };
    struct Case
    {
        const char* what;
        std::vector<Package> packages;
        const char* required;
    };
    // In the first row p1 and p2 wait for each other, so p3 is chosen although p1 comes earlier.
    // In the third, a1 and a2 block each other; c needs nothing and implements other, which lets b
    // come. In the last, both pairs are blocked and the first implementer, p1, is required all the
    // same.
    const Case cases[] = {
        {"one of two that need each other first",
         {{L"p1", {L"p2"}, L"virt"}, {L"p2", {L"p1"}, nullptr}, {L"p3", {}, L"virt"}},
         "p3 (= 1.0)"},
        {"the same named after it",
         {{L"z1", {L"z2"}, L"virt"}, {L"z2", {L"z1"}, nullptr}, {L"p3", {}, L"virt"}},
         "p3 (= 1.0)"},
        {"through another implemented name",
         {{L"a1", {L"a2"}, L"virt"},
          {L"a2", {L"a1"}, nullptr},
          {L"b", {L"other"}, L"virt"},
          {L"c", {}, L"other"}},
         "b (= 1.0)"},
        {"none can come",
         {{L"p1", {L"p2"}, L"virt"},
          {L"p2", {L"p1"}, nullptr},
          {L"p3", {L"p4"}, L"virt"},
          {L"p4", {L"p3"}, nullptr}},
         "p1 (= 1.0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Repository_t repo;
        for (const Package& p : c.packages)
        {
            PackageRecord_t r = appRecord(p.name);
            for (const wchar_t* d : p.depends)
                r.depends.add(PackageReference_t::parse(String(d)));
            if (p.implements)
                r.implements.add(PackageReference_t::parse(String(p.implements)));
            repo.addPackage(pid(p.name, L"1.0"), r, String(L"C:\\r"));
        }
        repo.createMetapackages();
        // The implements entry "virt" has no version, so the metapackage is found under an empty
        // one.
        const auto* virt = repo.packages.find(pid(L"virt", L""));
        ASSERT_NE(virt, nullptr);
        EXPECT_EQ(refsText(virt->value.depends), c.required);
        EXPECT_EQ(utf8(repo.getSource(pid(L"virt", L""))), "\\metapackages\\");
    }
}

} // namespace
