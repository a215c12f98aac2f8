// The solver's rules by position: set order and name runs, requirements with their matches, who requires
// whom, conflict partners inside the domain, replaces loaded once, the install-score delta and the goal;
// and the hash slots and position lists of the wide index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "setup/packages/SolverHashSlots.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverPositions.h"
#include "setup/packages/tests/SolverWorldFixture.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

// top needs app and tool; app 1.0 needs lib (>= 2.0) and conflicts with old and ghost (offered nowhere);
// lib in three versions; tool needs lib (= 1.0) and replaces old; old is installed with weight 1/2.
struct Fixture : SolverWorldFixture
{
    Fixture()
    {
        SolverTestSource::add(src.remote, L"app", L"1.0", {L"lib (>= 2.0)"}, {L"old", L"ghost"});
        SolverTestSource::add(src.remote, L"lib", L"1.0");
        SolverTestSource::add(src.remote, L"lib", L"2.0");
        SolverTestSource::add(src.remote, L"lib", L"3.0");
        SolverTestSource::add(src.remote, L"tool", L"1.0", {L"lib (= 1.0)"}, {}, {L"old"});
        SolverTestSource::add(src.local, L"old", L"1.0");
        SolverTestSource::add(src.remote, L"old", L"2.0");
        PackageIDRefSet_t start;
        start.insert(PackageIDRef_t(&src.local.find(id(L"old", L"1.0"))->key, 0.5));
        SolverTestSource::add(src.remote, L"top", L"1.0", {L"app", L"tool"});
        build(L"top", start);
    }
    static PackageID_t id(const wchar_t* name, const wchar_t* version)
    {
        return PackageID_t(String(name), String(version));
    }
    std::uint32_t at(const wchar_t* name, const wchar_t* version) const
    {
        return static_cast<std::uint32_t>(index.positionOf(id(name, version)));
    }
    std::string text(std::uint32_t c) const { return utf8(index.cand(c).id->toString()); }
    std::vector<std::string> texts(SolverIndex::Span s, bool requiredBy = false, bool conflicts = false) const
    {
        std::vector<std::string> out;
        for (std::uint32_t k = s.begin; k < s.end; ++k)
            out.push_back(text(requiredBy  ? index.requiredByAt(k)
                               : conflicts ? index.conflictAt(k)
                                           : index.matchAt(k)));
        return out;
    }
};

using Texts = std::vector<std::string>;

} // namespace

TEST(SolverIndexTest, PositionsInSetOrderWithTheirNameRuns)
{
    Fixture f;
    Texts all;
    for (std::uint32_t c = 0; c < f.index.size(); ++c)
        all.push_back(f.text(c));
    EXPECT_EQ(all, (Texts{"top 1.0", "tool 1.0", "old 1.0", "lib 1.0", "lib 2.0", "lib 3.0", "app 1.0"}));
    const SolverIndex::Span libs = f.index.versionsOf(f.at(L"lib", L"2.0"));
    EXPECT_EQ(libs.begin, f.at(L"lib", L"1.0"));
    EXPECT_EQ(libs.end, f.at(L"lib", L"3.0") + 1);
    EXPECT_EQ(f.index.groupCount(), 5u);
    EXPECT_EQ(f.index.exponent(f.at(L"old", L"1.0")), 1);
    EXPECT_EQ(f.index.positionOf(Fixture::id(L"old", L"2.0")), -1); // offered, never brought into play
}

TEST(SolverIndexTest, RequirementsRequiredByAndConflicts)
{
    Fixture f;
    const SolverIndex::Cand& app = f.index.cand(f.at(L"app", L"1.0"));
    ASSERT_EQ(app.reqs.end - app.reqs.begin, 1u);
    EXPECT_EQ(f.texts(f.index.reqMatches(app.reqs.begin)), (Texts{"lib 2.0", "lib 3.0"}));
    EXPECT_EQ(f.index.reqGroup(app.reqs.begin),
              static_cast<std::int32_t>(f.index.cand(f.at(L"lib", L"1.0")).group));
    EXPECT_EQ(f.texts(f.index.cand(f.at(L"lib", L"1.0")).requiredBy, true), (Texts{"tool 1.0"}));
    EXPECT_EQ(f.texts(f.index.cand(f.at(L"lib", L"3.0")).requiredBy, true), (Texts{"app 1.0"}));
    EXPECT_EQ(f.texts(f.index.cand(f.at(L"app", L"1.0")).requiredBy, true), (Texts{"top 1.0"}));
    EXPECT_TRUE(f.texts(f.index.cand(f.at(L"top", L"1.0")).requiredBy, true).empty());
    // The conflict with old holds both ways; the one with ghost names nothing in the domain.
    EXPECT_EQ(f.texts(app.conflicts, false, true), (Texts{"old 1.0"}));
    EXPECT_EQ(f.texts(f.index.cand(f.at(L"old", L"1.0")).conflicts, false, true), (Texts{"app 1.0"}));
    // tool pins lib 1.0: it needs the older and not the newer; app accepts both of 2.0 and 3.0.
    EXPECT_TRUE(f.index.needsOlderOnly(f.at(L"tool", L"1.0"), f.at(L"lib", L"1.0"), f.at(L"lib", L"2.0")));
    EXPECT_FALSE(f.index.needsOlderOnly(f.at(L"app", L"1.0"), f.at(L"lib", L"2.0"), f.at(L"lib", L"3.0")));
}

TEST(SolverIndexTest, ReplacesAreLoadedOnceOnFirstUse)
{
    Fixture f;
    const std::uint32_t tool = f.at(L"tool", L"1.0");
    EXPECT_EQ(f.index.cand(tool).replBegin, -1);
    const unsigned before = f.src.relationCalls;
    f.index.loadReplaces(tool, f.src);
    f.index.loadReplaces(tool, f.src);
    EXPECT_EQ(f.src.relationCalls, before + 1);
    ASSERT_EQ(f.index.cand(tool).replEnd - f.index.cand(tool).replBegin, 1);
    EXPECT_EQ(f.texts(f.index.replaceMatches(f.index.cand(tool).replBegin)), (Texts{"old 1.0"}));
    EXPECT_TRUE(f.index.replacedBy(tool, f.at(L"old", L"1.0")));
    EXPECT_FALSE(f.index.replacedBy(tool, f.at(L"lib", L"1.0")));
}

// Installing a version adds its exponent and takes out the first present older version's; a present newer
// version stays in the score.
TEST(SolverIndexTest, InstallDelta)
{
    SolverQuietLog quiet;
    SolverTestSource src;
    for (const wchar_t* v : {L"1.0", L"2.0", L"3.0", L"4.0"})
        SolverTestSource::add(src.remote, L"x", v);
    SolverSourceCache answers;
    SolverDomain domain(answers);
    const PackageReference_t x = PackageReference_t::parse(String(L"x"));
    domain.build(&x, src, PackageIDRefSet_t()); // weights 1, 1/2, 1/4, 1/8: newest first
    SolverIndex index(answers);
    index.build(domain, src);
    struct Case
    {
        std::uint32_t install;
        std::vector<std::uint32_t> present;
        std::int64_t delta;
    };
    // Positions 0..3 are 1.0..4.0 with exponents 3, 2, 1, 0.
    const Case cases[] = {
        {3, {}, 0}, {1, {}, 2}, {3, {0}, -3}, {3, {1, 0}, -3}, {2, {1}, -1}, {1, {3}, 2}, {2, {0, 3}, -2},
    };
    for (const Case& c : cases)
    {
        const auto present = [&c](std::uint32_t i)
        { return std::find(c.present.begin(), c.present.end(), i) != c.present.end(); };
        EXPECT_EQ(index.installDelta(c.install, present), c.delta) << "install " << c.install;
    }
}

TEST(SolverIndexTest, GoalOfAPlan)
{
    Fixture f;
    f.setGoal(L"lib (>= 2.0)", {L"old", L"nowhere"});
    EXPECT_EQ(f.texts(f.index.targetMatches()), (Texts{"lib 2.0", "lib 3.0"}));
    // Names in code-unit order: "nowhere" first.
    const std::vector<std::int32_t> expected = {
        -1, static_cast<std::int32_t>(f.index.cand(f.at(L"old", L"1.0")).group)};
    EXPECT_EQ(f.index.requiredGroups(), expected);
    f.index.setGoal(nullptr, NameSet_t());
    EXPECT_EQ(f.index.targetMatches().begin, f.index.targetMatches().end);
    EXPECT_TRUE(f.index.requiredGroups().empty());
}

// The wide index's hash slots: many positions under one hash are told apart by the caller, hashes that
// differ only in their high bits or step by a fixed stride (addresses) all stay found as the table grows.
TEST(SolverHashSlotsTest, EveryPositionIsFoundAgainUnderItsHash)
{
    SolverHashSlots slots;
    EXPECT_EQ(slots.find(1, [](std::uint32_t) { return true; }), SolverHashSlots::none);
    const std::vector<std::uint64_t (*)(std::uint32_t)> hashings = {
        [](std::uint32_t p) { return std::uint64_t{p % 7}; },
        [](std::uint32_t p) { return std::uint64_t{p} << 40; },
        [](std::uint32_t p) { return 0x7F0000001000ull + 16ull * p; },
    };
    for (const auto hashOf : hashings)
    {
        slots.clear();
        constexpr std::uint32_t count = 3000;
        for (std::uint32_t p = 0; p < count; ++p)
            slots.insert(hashOf(p), p);
        for (std::uint32_t p = 0; p < count; ++p)
            ASSERT_EQ(slots.find(hashOf(p), [p](std::uint32_t q) { return q == p; }), p);
        EXPECT_EQ(slots.find(hashOf(5), [](std::uint32_t q) { return q == count; }), SolverHashSlots::none);
        EXPECT_EQ(slots.find(0xABCDEF12345ull, [](std::uint32_t) { return true; }), SolverHashSlots::none);
    }
    slots.clear();
    EXPECT_EQ(slots.find(0, [](std::uint32_t) { return true; }), SolverHashSlots::none);
}

// Lists of every length across the move out of the owner and the growths after it keep their positions in
// order, through moves of their owners (a vector of lists moves them as it grows) and move assignments.
TEST(SolverPositionsTest, KeepsItsPositionsAcrossGrowthAndMoves)
{
    SolverPositionPool pool;
    const auto expected = [](std::uint32_t n)
    {
        std::vector<std::uint32_t> v;
        for (std::uint32_t i = 0; i < n; ++i)
            v.push_back(1000 + 7 * i);
        return v;
    };
    const auto holds = [&](const SolverPositions& list, std::uint32_t n)
    { return list.size() == n && std::vector<std::uint32_t>(list.begin(), list.end()) == expected(n); };
    std::vector<SolverPositions> lists;
    for (std::uint32_t n = 0; n < 40; ++n)
    {
        SolverPositions list;
        for (std::uint32_t p : expected(n))
            list.push_back(p, pool);
        ASSERT_TRUE(holds(list, n)) << n;
        lists.push_back(std::move(list));
    }
    for (std::uint32_t n = 0; n < 40; ++n)
        ASSERT_TRUE(holds(lists[n], n)) << n;
    for (std::uint32_t n = 0; n + 1 < 40; ++n)
    {
        SolverPositions moved;
        moved = std::move(lists[n]);
        moved.push_back(1000 + 7 * n, pool);
        EXPECT_TRUE(holds(moved, n + 1)) << n;
        lists[n] = std::move(moved);
        EXPECT_TRUE(holds(lists[n], n + 1)) << n;
        EXPECT_TRUE(holds(lists[n + 1], n + 1)) << n;
    }
}

// Many lists of one pool, each growing by appends and insertions anywhere in turn with the others (the blocks
// they grow out of are taken again by the next), keep the order a vector keeps; so do new lists after the
// pool is emptied.
TEST(SolverPositionsTest, ListsOfOnePoolKeepTheirOwnPositions)
{
    SolverPositionPool pool;
    std::mt19937 random(5);
    for (int round = 0; round < 2; ++round)
    {
        std::vector<SolverPositions> lists(300);
        std::vector<std::vector<std::uint32_t>> models(lists.size());
        for (std::uint32_t step = 0; step < 60000; ++step)
        {
            const std::size_t i = random() % (random() % 2 ? 10 : lists.size());
            const std::size_t at = random() % (models[i].size() + 1);
            if (random() % 2)
            {
                lists[i].push_back(step, pool);
                models[i].push_back(step);
            }
            else
            {
                lists[i].insert(at, step, pool);
                models[i].insert(models[i].begin() + static_cast<std::ptrdiff_t>(at), step);
            }
        }
        for (std::size_t i = 0; i < lists.size(); ++i)
            ASSERT_EQ(std::vector<std::uint32_t>(lists[i].begin(), lists[i].end()), models[i])
                << round << " " << i;
        lists.clear();
        pool.clear();
    }
}
