// The solver's states: the starting state, the working copy with its undo, stored states found again when
// equal (whatever the order of the edits that made them), their scores and sizes, and validity; and the
// queue of changes.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "framework/core/NoMoreObjects.h"
#include "setup/packages/SolverStates.h"
#include "setup/packages/tests/SolverWorldFixture.h"

using namespace Corvane;
using namespace TrmSetup;

namespace
{

// Positions in set order: 0 top 1.0, 1 c 1.0, 2 b 1.0, 3 a 1.0 (weight 1/2), 4 a 2.0. The start holds
// a 1.0 and b.
struct Fixture : SolverWorldFixture
{
    SolverStates states{index};

    Fixture()
    {
        SolverTestSource::add(src.remote, L"a", L"1.0");
        SolverTestSource::add(src.remote, L"a", L"2.0");
        SolverTestSource::add(src.remote, L"b", L"1.0");
        SolverTestSource::add(src.remote, L"c", L"1.0");
        SolverTestSource::add(src.remote, L"top", L"1.0", {L"a", L"b", L"c"});
        build(L"top", PackageIDRefSet_t());
        index.setGoal(nullptr, NameSet_t());
        states.reset({a1, b, a1}, 7);
    }
    std::uint32_t c = 1, b = 2, a1 = 3, a2 = 4;
    static SolverChange change(std::int32_t from, SolverAction kind, std::uint32_t candidate)
    {
        SolverChange ch;
        ch.from = from;
        ch.kind = kind;
        ch.candidate = static_cast<std::int32_t>(candidate);
        return ch;
    }
};

} // namespace

TEST(SolverStatesTest, StartingState)
{
    Fixture f;
    ASSERT_EQ(f.index.size(), 5u);
    EXPECT_EQ(f.states.count(), 1u);
    EXPECT_EQ(f.states.sizeOf(0), 2u); // a position named twice counts once
    EXPECT_EQ(f.states.scoreOf(0), 1); // a 1.0 has weight 1/2
    EXPECT_EQ(f.states.changeOf(0).sequence, 7u);
    EXPECT_EQ(f.states.changeOf(0).candidate, -1);
    for (std::uint32_t p = 0; p < f.index.size(); ++p)
    {
        const bool start = p == f.a1 || p == f.b;
        EXPECT_EQ(f.states.member(p), start) << p;
        EXPECT_EQ(f.states.inStart(p), start) << p;
        EXPECT_EQ(f.states.contains(0, p), start) << p;
    }
}

// Two paths to one set of members store one state; an edit that comes back to the start stores none.
TEST(SolverStatesTest, EqualStatesAreStoredOnce)
{
    Fixture f;
    const std::size_t mark = f.states.mark();
    f.states.setMember(f.a1, false);
    f.states.setMember(f.a2, true);
    f.states.setMember(f.c, true);
    const std::int32_t first = f.states.insert(Fixture::change(0, SolverAction::install, f.a2));
    ASSERT_EQ(first, 1);
    EXPECT_EQ(f.states.scoreOf(1), 0);
    EXPECT_EQ(f.states.sizeOf(1), 3u);
    EXPECT_EQ(f.states.changeOf(1).candidate, static_cast<std::int32_t>(f.a2));
    EXPECT_TRUE(f.states.contains(1, f.c));
    EXPECT_TRUE(f.states.contains(1, f.b));
    EXPECT_FALSE(f.states.contains(1, f.a1));
    f.states.undoTo(mark);
    for (std::uint32_t p = 0; p < f.index.size(); ++p)
        EXPECT_EQ(f.states.member(p), f.states.inStart(p)) << p;

    // The same members reached in another order, with a detour.
    f.states.setMember(f.c, true);
    f.states.setMember(f.b, false);
    f.states.setMember(f.a2, true);
    f.states.setMember(f.b, true);
    f.states.setMember(f.a1, false);
    EXPECT_EQ(f.states.insert(Fixture::change(0, SolverAction::install, f.c)), -1);
    f.states.undoTo(mark);

    f.states.setMember(f.b, false);
    f.states.setMember(f.b, true);
    EXPECT_EQ(f.states.insert(Fixture::change(0, SolverAction::uninstall, f.b)), -1); // the start itself
    f.states.undoTo(mark);
    f.states.setMember(f.b, false);
    EXPECT_EQ(f.states.insert(Fixture::change(0, SolverAction::uninstall, f.b)), 2);
    EXPECT_EQ(f.states.sizeOf(2), 1u);
    EXPECT_EQ(f.states.count(), 3u);
}

// A stored state loads onto the working copy and unloads back to the start; a snapshot brings the copy
// back after it.
TEST(SolverStatesTest, LoadUnloadSnapshot)
{
    Fixture f;
    f.states.setMember(f.b, false);
    f.states.setMember(f.c, true);
    ASSERT_EQ(f.states.insert(Fixture::change(0, SolverAction::install, f.c)), 1);
    EXPECT_EQ(f.states.score(), 1);
    SolverStates::Snapshot snapshot;
    f.states.snapshot(snapshot);
    f.states.unload();
    EXPECT_TRUE(f.states.member(f.b));
    EXPECT_FALSE(f.states.member(f.c));
    f.states.load(1);
    EXPECT_FALSE(f.states.member(f.b));
    EXPECT_TRUE(f.states.member(f.c));
    EXPECT_TRUE(f.states.member(f.a1));
    f.states.unload();
    f.states.setMember(f.a1, false);
    f.states.restore(snapshot);
    EXPECT_TRUE(f.states.member(f.a1));
    EXPECT_TRUE(f.states.member(f.c));
    EXPECT_FALSE(f.states.member(f.b));
}

TEST(SolverStatesTest, ValidityAndMatches)
{
    Fixture f;
    f.setGoal(L"a (>= 2.0)", {L"a", L"c"});
    EXPECT_FALSE(f.states.isValid()); // c is missing
    EXPECT_FALSE(f.states.holdsAny(f.index.targetMatches()));
    f.states.setMember(f.c, true);
    EXPECT_TRUE(f.states.isValid());
    f.states.setMember(f.a1, false);
    EXPECT_FALSE(f.states.isValid()); // no version of a
    f.states.setMember(f.a2, true);
    EXPECT_TRUE(f.states.isValid());
    EXPECT_TRUE(f.states.holdsAny(f.index.targetMatches()));
    f.setGoal(L"a (>= 2.0)", {L"a", L"c", L"nowhere"});
    EXPECT_FALSE(f.states.isValid());
}

// Keeping what is installed, a starting name held in no version keeps its starting score and costs more
// than any gain; otherwise removing an outdated package raises the score. The score a change is queued
// with (the state's score and the change's delta) is the score of the state it makes.
TEST(SolverStatesTest, KeptInstalledNamesCostTheirRemoval)
{
    constexpr std::int64_t cost = SolverStates::removedNameCost;
    struct Edit
    {
        const char* what;
        std::uint32_t Fixture::*c;
        bool in;
        std::int64_t part; // the score after the edit, without keeping
        std::int64_t kept; // and keeping
    };
    const Edit edits[] = {
        {"remove a 1.0 (weight 1/2)", &Fixture::a1, false, 0, 1 + cost},
        {"update to a 2.0", &Fixture::a2, true, 0, 0},
        {"remove b", &Fixture::b, false, 0, cost},
        {"add c", &Fixture::c, true, 0, cost},
        {"remove a 2.0: a held in no version", &Fixture::a2, false, 0, 1 + 2 * cost},
        {"a 1.0 back", &Fixture::a1, true, 1, 1 + cost},
        {"b back", &Fixture::b, true, 1, 1},
    };
    for (bool keep : {false, true})
    {
        Fixture f;
        f.states.keepInstalled(keep);
        const auto present = [&f](std::uint32_t i) { return f.states.member(i); };
        std::int64_t score = f.states.score();
        EXPECT_EQ(score, 1);
        for (const Edit& e : edits)
        {
            SCOPED_TRACE(std::string(e.what) + (keep ? " (keeping)" : ""));
            const std::uint32_t c = f.*e.c;
            const std::int64_t delta =
                e.in ? f.states.installDelta(c, present) : f.states.removeDelta(c, present);
            f.states.setMember(c, e.in);
            EXPECT_EQ(f.states.score(), keep ? e.kept : e.part);
            EXPECT_EQ(score + delta, f.states.score());
            score = f.states.score();
        }
        const std::int32_t stored = f.states.insert(Fixture::change(0, SolverAction::install, f.b));
        ASSERT_GE(stored, 0);
        EXPECT_EQ(f.states.scoreOf(static_cast<std::uint32_t>(stored)), 1);
    }
}

// The score and the names taken away follow every way the working copy changes (edits, undo, loading and
// unloading stored states, snapshots), counted afresh from the members after each.
TEST(SolverStatesTest, ScoreFollowsEveryChange)
{
    constexpr std::int64_t cost = SolverStates::removedNameCost;
    for (bool keep : {false, true})
    {
        Fixture f;
        f.states.keepInstalled(keep);
        const std::vector<std::vector<std::uint32_t>> names = {{0}, {1}, {2}, {3, 4}};
        const auto expected = [&](std::uint32_t& removed)
        {
            std::int64_t score = 0;
            removed = 0;
            for (const std::vector<std::uint32_t>& versions : names)
            {
                bool present = false;
                bool started = false;
                std::int64_t start = 0;
                for (std::uint32_t v : versions)
                {
                    present = present || f.states.member(v);
                    started = started || f.states.inStart(v);
                    start += f.states.inStart(v) ? f.index.exponent(v) : 0;
                    score += f.states.member(v) ? f.index.exponent(v) : 0;
                }
                if (started && !present)
                {
                    ++removed;
                    score += keep ? start + cost : 0;
                }
            }
            return score;
        };
        std::uint32_t seed = 12345;
        const auto next = [&seed](std::uint32_t n)
        {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        std::vector<std::size_t> marks;
        SolverStates::Snapshot snapshot;
        f.states.snapshot(snapshot);
        for (int step = 0; step < 2000; ++step)
        {
            const std::uint32_t what = next(10);
            if (what < 6)
            {
                const std::uint32_t c = next(5);
                f.states.setMember(c, !f.states.member(c));
            }
            else if (what == 6)
                marks.push_back(f.states.mark());
            else if (what == 7 && !marks.empty())
            {
                f.states.undoTo(marks.back());
                marks.pop_back();
            }
            else if (what == 8)
            {
                const std::int32_t stored = f.states.insert(Fixture::change(0, SolverAction::install, 0));
                if (next(2) == 0)
                    f.states.snapshot(snapshot);
                f.states.unload();
                marks.clear();
                if (stored >= 0)
                    f.states.load(static_cast<std::uint32_t>(stored));
            }
            else
            {
                f.states.restore(snapshot);
                marks.clear();
            }
            std::uint32_t removed = 0;
            const std::int64_t score = expected(removed);
            ASSERT_EQ(f.states.score(), score) << "step " << step << (keep ? " (keeping)" : "");
            ASSERT_EQ(f.states.removedNames(), removed) << "step " << step;
            ASSERT_EQ(f.states.takenAway(f.index.cand(f.a1).group),
                      !f.states.member(f.a1) && !f.states.member(f.a2))
                << "step " << step;
        }
        for (std::uint32_t s = 0; s < f.states.count(); ++s)
        {
            f.states.unload();
            f.states.load(s);
            std::uint32_t removed = 0;
            EXPECT_EQ(f.states.scoreOf(s), expected(removed)) << s;
        }
    }
}

// The queue hands out the smallest score first and, within a score, the change queued first, however
// inputs and outputs interleave and whether or not it ran empty in between.
TEST(SolverStatesTest, QueueOrdersByScoreThenFirstIn)
{
    SolverChangeQueue queue;
    std::map<std::int64_t, std::deque<SolverChange>> model;
    std::size_t count = 0;
    std::uint32_t sequence = 0;
    std::uint64_t seed = 12345;
    const auto next = [&seed](std::uint64_t n)
    {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % n;
    };
    for (int step = 0; step < 20000; ++step)
    {
        if (count == 0 || next(5) < 3)
        {
            SolverChange ch;
            ch.from = static_cast<std::int32_t>(step);
            ch.kind = next(2) != 0 ? SolverAction::install : SolverAction::uninstall;
            ch.candidate = static_cast<std::int32_t>(step % 7);
            ch.score = static_cast<std::int64_t>(next(40)) - 5;
            ch.sequence = ++sequence;
            queue.input(ch);
            model[ch.score].push_back(ch);
            ++count;
        }
        else
        {
            const SolverChange out = queue.output();
            auto first = model.begin();
            const SolverChange& expected = first->second.front();
            ASSERT_EQ(out.score, expected.score) << step;
            ASSERT_EQ(out.sequence, expected.sequence) << step;
            EXPECT_EQ(out.from, expected.from);
            EXPECT_EQ(out.kind, expected.kind);
            EXPECT_EQ(out.candidate, expected.candidate);
            first->second.pop_front();
            if (first->second.empty())
                model.erase(first);
            --count;
        }
        ASSERT_EQ(queue.getCount(), count);
    }
    queue.clear();
    EXPECT_FALSE(queue.hasItems());
    EXPECT_THROW(queue.output(), IteratorNoMoreItems);
}
