// Version order, package identities and the orders of the maps and sets over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageMap.h"
#include "setup/packages/Versions.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

PackageID_t id(const wchar_t* name, const wchar_t* version)
{
    return PackageID_t(String(name), String(version));
}

std::string listOf(PackageMap_t& map)
{
    std::string s;
    PackageMap_t::Iterator it = map.getFwIter();
    while (it.hasItems())
        s += (s.empty() ? "" : ",") + utf8(it.getNext().key.toString());
    return s;
}

} // namespace

TEST(PackageIdentityTest, CompareVersionsTable)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        int expected;
    };
    const Case cases[] = {
        {L"1.10", L"1.9", 1}, // pieces compared as padded texts: "10" > " 9"
        {L"2", L"10", -1},    // " 2" < "10"
        {L"9", L"10", -1},
        {L"1.0", L"1", 1}, // more pieces wins
        {L"1.0.1", L"1.0", 1},
        {L"1.", L"1", 1}, // a final '.' leaves an empty last piece
        {L"1.2", L"1.2", 0},
        {L"latest", L"99", 1},
        {L"latest", L"latest", 0},
        {L"latest", L"zzz", 1}, // the keyword beats letters too
        {L"Latest", L"2", 1},   // only the exact word is the keyword: "Latest" is a letter piece
        {L"", L"1", -1},        // empty text: one empty piece, padded with blanks
        {L"", L"", 0},
        {L"", L"latest", -1},
        {L" 1", L"1", 0}, // leading blanks vanish in the padding
        {L"1 ", L"1", 1}, // trailing ones do not: "1 " > " 1"
        {L"01", L"1", 1}, // leading zeros count: "01" > " 1"
        {L"1b", L"1a", 1},
        {L"beta", L"1", 1}, // letters sort above digits
        {L"1.beta", L"1.2", 1},
        {L"1.2a", L"1.10", 1}, // equal widths: "2a" > "10" by the first unit
        {L"1.0", L"1.0.0", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(utf8(String(c.a)) + " vs " + utf8(String(c.b)));
        EXPECT_EQ(compareVersions(String(c.a), String(c.b)), c.expected);
        // Antisymmetric.
        EXPECT_EQ(compareVersions(String(c.b), String(c.a)), -compareVersions(String(c.a), String(c.b)));
    }
}

TEST(PackageIdentityTest, LatestIsOneSharedText)
{
    EXPECT_EQ(utf8(versionLatest()), "latest");
    EXPECT_EQ(versionLatest().getData(), versionLatest().getData());
}

TEST(PackageIdentityTest, IdentityCompareAndText)
{
    EXPECT_EQ(PackageID_t::compare(id(L"abc", L"1"), id(L"abd", L"1")), -1);
    EXPECT_EQ(PackageID_t::compare(id(L"ab", L"1"), id(L"abc", L"1")), -1);      // a proper prefix first
    EXPECT_EQ(PackageID_t::compare(id(L"app", L"2.0"), id(L"app", L"1.5")), -1); // newest first
    EXPECT_EQ(PackageID_t::compare(id(L"app", L"latest"), id(L"app", L"2.0")), -1);
    EXPECT_EQ(PackageID_t::compare(id(L"app", L" 1"), id(L"app", L"1")), 0);
    EXPECT_EQ(PackageID_t::compare(id(L"App", L"1"), id(L"app", L"1")), -1); // case-sensitive
    EXPECT_EQ(PackageID_t::compare(id(L"\xE9", L"1"), id(L"z", L"1")), 1);   // by code unit

    EXPECT_EQ(utf8(id(L"foo", L"1.2").toString()), "foo 1.2");
    EXPECT_EQ(utf8(id(L"my-app", L"1.2").toFileName()), "my_app_1_2");
    EXPECT_EQ(utf8(id(L"a.b+c", L"2 beta/1").toFileName()), "a_b_c_2_beta_1");
    EXPECT_EQ(utf8(id(L"\xC4pfel", L"1").toFileName()), "\xC3\x84pfel_1"); // letters beyond ASCII stay
}

TEST(PackageIdentityTest, PackageMapRunsNewestFirstWithinAName)
{
    PackageMap_t map;
    for (const wchar_t* v : {L"1.5", L"latest", L"2.0", L"10"})
        map.insert(id(L"app", v), PackageRecord_t());
    map.insert(id(L"abd", L"1"), PackageRecord_t());
    map.insert(id(L"abc", L"1"), PackageRecord_t());
    map.insert(id(L"b", L"1"), PackageRecord_t());
    EXPECT_EQ(listOf(map), "abc 1,abd 1,app latest,app 10,app 2.0,app 1.5,b 1");

    // Inserting never replaces: the first record wins.
    PackageRecord_t other;
    other.location = String(L"second.zip");
    bool exists = false;
    map.insert(PackageMap_t::Pair(id(L"app", L" 2.0"), other), &exists);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(map.find(id(L"app", L"2.0"))->value.location.isEmpty());

    // The versions of one name, from the newest; a name that is a prefix of another stops at its end.
    std::vector<std::string> seen;
    for (PackageNameIter it(map, String(L"app")); it.hasItems();)
        seen.push_back(utf8(it.getNext().key.version));
    EXPECT_EQ(seen, (std::vector<std::string>{"latest", "10", "2.0", "1.5"}));
    PackageNameIter ab(map, String(L"ab"));
    EXPECT_FALSE(ab.hasItems());
    PackageNameIter none(map, String(L"zz"));
    EXPECT_FALSE(none.hasItems());
}

TEST(PackageIdentityTest, SolverSetRunsNamesDescendingOldestFirst)
{
    PackageMap_t map;
    for (const auto& p : {id(L"a", L"1"), id(L"a", L"2"), id(L"b", L"1"), id(L"a", L"latest")})
        map.insert(p, PackageRecord_t());
    PackageIDRefSet_t set;
    PackageMap_t::Iterator it = map.getFwIter();
    double w = 1.0;
    while (it.hasItems())
    {
        set.insert(PackageIDRef_t(&it.getNext().key, w));
        w /= 2;
    }
    std::string order;
    PackageIDRefSet_t::Iterator s = set.getFwIter();
    while (s.hasItems())
        order += utf8(s.getNext().id->toString()) + ";";
    EXPECT_EQ(order, "b 1;a 1;a 2;a latest;");

    // Equality ignores the weight and finds by identity, whatever the pointer.
    PackageID_t probe = id(L"a", L"2");
    const PackageIDRef_t* found = set.find(PackageIDRef_t(&probe, 0.0));
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->id, &probe);
    EXPECT_TRUE(*found == PackageIDRef_t(&probe, 7.0));
}

TEST(PackageIdentityTest, RecordCopiesShareTextsAndCopyLists)
{
    PackageRecord_t a;
    a.location = String(L"a.zip");
    a.depends.add(PackageReference_t(String(L"x"), PackageReference_t::relLess, String(L"2")));
    a.downloads.add(
        PackageDownloadRef_t{String(L"http://h/f"), String(L"f.bin"), 5000000000ull, String(L"00")});
    PackageRecord_t b(a);
    EXPECT_EQ(b.location.getData(), a.location.getData()); // shared
    b.depends.add(PackageReference_t());
    EXPECT_EQ(a.depends.getCount(), 1u);
    EXPECT_EQ(b.downloads[0].size, 5000000000ull);
    PackageRecord_t c;
    c = a;
    EXPECT_EQ(utf8(c.depends[0].toString()), "x (< 2)");
}
