// Dependency solver: domain and relations, the search and its plans, the direct plans against the plain
// search, scores that do not underflow, dependency cycles, the state budget and the log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "setup/packages/MessageLine.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverLog.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"
#include "setup/packages/Solver_t.h"
#include "setup/packages/tests/SolverTestSource.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace TrmSetupTest;

namespace
{

using Refs = std::initializer_list<const wchar_t*>;

// Records every log line as "L|function|text".
class CaptureLog : public ISolverLogSink
{
public:
    CaptureLog() { previous = setSolverLogSink(this); }
    ~CaptureLog() override { setSolverLogSink(previous); }
    bool isEnabled(int) override { return true; }
    void write(int level, const char* function, int, const String& text) override
    {
        lines.push_back(std::string(level == levelInfo    ? "I"
                                    : level == levelDebug ? "D"
                                                          : "?") +
                        "|" + function + "|" + utf8(text));
    }
    bool has(const std::string& line) const
    {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    ISolverLogSink* previous;
};

// The tests' default: records are neither rendered nor written (CaptureLog takes them where they count).
class QuietLog : public ISolverLogSink
{
public:
    QuietLog() { setSolverLogSink(this); }
    bool isEnabled(int) override { return false; }
    void write(int, const char*, int, const String&) override {}
} quietLog;

// A small world: offered packages (remote), installed packages (local), names that must stay.
struct World
{
    SolverTestSource src;
    std::vector<std::wstring> required;

    World& offer(const wchar_t* name, const wchar_t* version, Refs depends = {}, Refs conflicts = {},
                 Refs replaces = {}, Refs implements = {})
    {
        SolverTestSource::add(src.remote, name, version, depends, conflicts, replaces, implements);
        return *this;
    }
    // Installed, and offered in the same version unless offered is false.
    World& installed(const wchar_t* name, const wchar_t* version, Refs depends = {}, Refs conflicts = {},
                     bool offered = true)
    {
        SolverTestSource::add(src.local, name, version, depends, conflicts);
        if (offered)
            SolverTestSource::add(src.remote, name, version, depends, conflicts);
        return *this;
    }
    World& need(const wchar_t* name)
    {
        required.emplace_back(name);
        return *this;
    }
};

std::string planText(const Solver_t::Plan& plan)
{
    std::string s;
    for (std::size_t i = 0; i < plan.steps.getCount(); ++i)
        s += (s.empty() ? "" : ",") +
             std::string(plan.steps[i].action == Solver_t::Action::install ? "+" : "-") +
             utf8(plan.steps[i].package.toString());
    return s;
}

std::string stateText(const PackageIDRefSet_t& state)
{
    std::string s;
    for (auto it = state.getFwIter(); it.hasItems();)
        s += (s.empty() ? "" : ",") + utf8(it.getNext().id->toString());
    return s;
}

enum Request
{
    install,
    uninstall,
    dropUnneeded,
    updateAll
};

struct Outcome
{
    bool ok = false;
    std::string plan;
    std::string state;
    std::string error;
    std::string cycle; // a failed install: the packages that keep the target out by needing each other
    Solver_t::Stats stats;
    int score = 0;     // the reached state's weight exponent sum (smaller is better)
    int removed = 0;   // installed names the reached state holds in no version
    int keptScore = 0; // the score, with each installed name taken away scored as its installed versions
};

// Runs a request the way the installer does: targets one by one on one plan, then drop-unneeded.
Outcome run(World& w, Request request, const wchar_t* target, bool plain, std::uint64_t budget = 500000)
{
    Outcome out;
    Solver_t solver;
    solver.setPlainSearch(plain);
    solver.setStateBudget(budget);
    for (const auto& name : w.required)
        solver.getRequiredNames().insert(String(name.c_str()));
    Solver_t::Plan plan;
    plan.state = w.src.installedState();
    try
    {
        switch (request)
        {
        case install:
        case uninstall:
            out.ok = Solver_t::createInstallPlan(
                PackageReference_t::parse(String(target)), solver, w.src, plan,
                request == install ? Solver_t::Action::install : Solver_t::Action::uninstall);
            if (!out.ok && request == install)
            {
                const auto cycle =
                    solver.needEachOther(PackageReference_t::parse(String(target)), w.src, plan.state);
                out.cycle = cycle.empty() ? "" : utf8(SolverCycle::text(cycle));
            }
            break;
        case dropUnneeded:
            out.ok = Solver_t::createPlan(solver, w.src, plan, nullptr, Solver_t::Action::uninstall);
            break;
        case updateAll:
        {
            const PackageIDRefSet_t start = plan.state;
            for (auto it = start.getFwIter(); it.hasItems();)
            {
                const PackageIDRef_t& member = it.getNext();
                try
                {
                    Solver_t::createInstallPlan(
                        PackageReference_t(*member.id, PackageReference_t::relGreater), solver, w.src, plan,
                        Solver_t::Action::install);
                }
                catch (const SolverPackageNotFoundException_t&)
                {
                }
            }
            Solver_t::createPlan(solver, w.src, plan, nullptr, Solver_t::Action::uninstall);
            out.ok = true; // the installer looks at no result here
            break;
        }
        }
    }
    catch (const Exception& e)
    {
        out.error = utf8(messageLine(e.getMessage()));
    }
    out.plan = planText(plan);
    out.state = stateText(plan.state);
    std::set<std::wstring> names;
    for (auto it = plan.state.getFwIter(); it.hasItems();)
    {
        const PackageIDRef_t& member = it.getNext();
        out.score += static_cast<int>(std::lround(-std::log2(member.weight)));
        names.insert(member.id->name.cStr());
    }
    const PackageIDRefSet_t installed = w.src.installedState();
    out.keptScore = out.score;
    std::set<std::wstring> taken;
    for (auto it = installed.getFwIter(); it.hasItems();)
    {
        const PackageIDRef_t& member = it.getNext();
        if (names.count(member.id->name.cStr()) != 0)
            continue;
        out.keptScore += static_cast<int>(std::lround(-std::log2(member.weight)));
        taken.insert(member.id->name.cStr());
    }
    out.removed = static_cast<int>(taken.size());
    out.stats = solver.getStats();
    return out;
}

} // namespace

// The requests of a small world with the plan (steps in order) and the state it leads to, or the error;
// each is solved by the plain search and by the direct plans, which must agree.
TEST(SolverTest, PlansOfSmallWorlds)
{
    struct Case
    {
        const char* what;
        std::function<void(World&)> setup;
        Request request;
        const wchar_t* target;
        bool ok;
        const char* plan;
        const char* state;
        const char* error;
    };
    const Case cases[] = {
        {"dependency with two candidate versions: the newest",
         [](World& w) { w.offer(L"app", L"1.0", {L"lib"}).offer(L"lib", L"1.0").offer(L"lib", L"2.0"); },
         install, L"app", true, "+lib 2.0,+app 1.0", "lib 2.0,app 1.0", ""},
        {"dependency already satisfied",
         [](World& w) { w.installed(L"lib", L"1.0").offer(L"app", L"1.0", {L"lib (>= 1.0)"}); }, install,
         L"app", true, "+app 1.0", "lib 1.0,app 1.0", ""},
        {"upgrade of a dependency forced by a new version",
         [](World& w)
         {
             w.installed(L"lib", L"1.0").installed(L"app", L"1.0", {L"lib (>= 1.0)"});
             w.offer(L"lib", L"2.0").offer(L"app", L"2.0", {L"lib (>= 2.0)"});
         },
         install, L"app (>= 2.0)", true, "+lib 2.0,+app 2.0", "lib 2.0,app 2.0", ""},
        {"upgrade in place: no uninstall step",
         [](World& w) { w.installed(L"x", L"1.0").offer(L"x", L"2.0"); }, install, L"x (>= 2.0)", true,
         "+x 2.0", "x 2.0", ""},
        {"downgrade by an exact version", [](World& w) { w.installed(L"x", L"2.0").offer(L"x", L"1.0"); },
         install, L"x (= 1.0)", true, "-x 2.0,+x 1.0", "x 1.0", ""},
        {"a conflict uninstalls the old package",
         [](World& w) { w.installed(L"old", L"1.0").offer(L"new", L"1.0", {}, {L"old"}); }, install, L"new",
         true, "-old 1.0,+new 1.0", "new 1.0", ""},
        {"replaces: the replaced package goes inside the install step",
         [](World& w) { w.installed(L"old", L"1.0").offer(L"new", L"1.0", {}, {}, {L"old"}); }, install,
         L"new", true, "+new 1.0", "new 1.0", ""},
        {"a replaced package with a dependent: the dependent goes first",
         [](World& w)
         {
             w.installed(L"old", L"1.0").installed(L"user", L"1.0", {L"old"});
             w.offer(L"new", L"1.0", {}, {}, {L"old"});
         },
         install, L"new", true, "-user 1.0,+new 1.0", "new 1.0", ""},
        {"implements through a metapackage",
         [](World& w)
         {
             w.offer(L"impl", L"1.0", {}, {}, {}, {L"virt (= 1.0)"}).offer(L"tool", L"1.0", {L"virt"});
             SolverTestSource::createMetapackages(w.src.remote);
         },
         install, L"tool", true, "+impl 1.0,+virt 1.0,+tool 1.0", "virt 1.0,tool 1.0,impl 1.0", ""},
        {"a missing requirement",
         [](World& w) { w.offer(L"app", L"1.0", {L"c (>= 2.0)"}).offer(L"c", L"1.0"); }, install, L"app",
         false, "", "", "Package 'c (>= 2.0)' not found"},
        {"a target nobody offers", [](World& w) { w.offer(L"app", L"1.0"); }, install, L"nothing", false, "",
         "", "Package 'nothing' not found"},
        {"an installed package whose requirement nobody offers",
         [](World& w) { w.installed(L"a", L"1.0", {L"gone"}, {}, false).offer(L"b", L"1.0"); }, install, L"b",
         false, "", "a 1.0", "Package 'gone' not found"},
        {"impossible: the dependent that blocks the upgrade is required",
         [](World& w) {
             w.installed(L"x", L"1.0").installed(L"y", L"1.0", {L"x (= 1.0)"}).offer(L"x", L"2.0").need(L"y");
         },
         install, L"x (= 2.0)", false, "", "y 1.0,x 1.0", ""},
        {"the dependent that blocks the upgrade goes first",
         [](World& w)
         { w.installed(L"x", L"1.0").installed(L"y", L"1.0", {L"x (= 1.0)"}).offer(L"x", L"2.0"); },
         install, L"x (= 2.0)", true, "-y 1.0,+x 2.0", "x 2.0", ""},
        {"already installed: nothing to do", [](World& w) { w.installed(L"x", L"1.0"); }, install, L"x", true,
         "", "x 1.0", ""},
        {"uninstall of a package with dependents",
         [](World& w)
         {
             w.installed(L"lib", L"1.0")
                 .installed(L"app", L"1.0", {L"lib"})
                 .installed(L"tool", L"1.0", {L"app"});
             w.installed(L"other", L"1.0");
         },
         uninstall, L"lib", true, "-tool 1.0,-app 1.0,-lib 1.0", "other 1.0", ""},
        {"uninstall of a required package", [](World& w) { w.installed(L"x", L"1.0").need(L"x"); }, uninstall,
         L"x", false, "", "x 1.0", ""},
        {"clean-up of packages nothing requires",
         [](World& w)
         {
             w.installed(L"lib", L"1.0").installed(L"app", L"1.0", {L"lib"});
             w.installed(L"orphanlib", L"1.0").installed(L"orphan", L"1.0", {L"orphanlib"});
             w.need(L"app");
         },
         dropUnneeded, nullptr, true, "-orphan 1.0,-orphanlib 1.0", "lib 1.0,app 1.0", ""},
        {"clean-up with nothing to remove",
         [](World& w) { w.installed(L"lib", L"1.0").installed(L"app", L"1.0", {L"lib"}).need(L"app"); },
         dropUnneeded, nullptr, false, "", "lib 1.0,app 1.0", ""},
        {"clean-up without required names removes everything, dependents first",
         [](World& w) {
             w.installed(L"a", L"1.0").installed(L"b", L"1.0", {L"a"}).installed(L"c", L"1.0", {L"b", L"a"});
         },
         dropUnneeded, nullptr, true, "-c 1.0,-b 1.0,-a 1.0", "", ""},
        {"clean-up removes outdated packages first",
         [](World& w) { w.installed(L"a", L"1.0").installed(L"b", L"1.0").offer(L"a", L"2.0"); },
         dropUnneeded, nullptr, true, "-a 1.0,-b 1.0", "", ""},
        {"update of everything with a virtual package",
         [](World& w)
         {
             w.offer(L"impl", L"1.0", {}, {}, {}, {L"virt (= 1.0)"}).offer(L"tool", L"1.0", {L"virt"});
             w.offer(L"impl", L"2.0", {}, {}, {}, {L"virt (= 2.0)"});
             SolverTestSource::createMetapackages(w.src.remote);
             SolverTestSource::add(w.src.local, L"impl", L"1.0");
             SolverTestSource::add(w.src.local, L"virt", L"1.0", {L"impl (= 1.0)"}, {L"virt (< 1.0)"});
             SolverTestSource::add(w.src.local, L"tool", L"1.0", {L"virt"});
             w.need(L"tool");
         },
         // virt 2.0 conflicts with virt (< 2.0), whose dependent tool must go first and come back
         updateAll, nullptr, true, "-tool 1.0,-virt 1.0,+impl 2.0,+virt 2.0,+tool 1.0",
         "virt 2.0,tool 1.0,impl 2.0", ""},
    };
    for (const Case& c : cases)
    {
        for (bool plain : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (plain ? " (plain search)" : " (direct)"));
            World w;
            c.setup(w);
            const Outcome out = run(w, c.request, c.target, plain);
            EXPECT_EQ(out.error, c.error);
            EXPECT_EQ(out.ok, c.ok);
            EXPECT_EQ(out.plan, c.plan);
            if (*c.error == 0)
            {
                EXPECT_EQ(out.state, c.state);
            }
        }
    }
}

// A version offered by the local repository with weight 1 and by the remote one with 1/2: one loading
// line, one score update, and the wide domain keeps the smaller weight.
TEST(SolverTest, DomainKeepsTheSmallestWeight)
{
    World w;
    SolverTestSource::add(w.src.local, L"x", L"1.0");
    w.offer(L"x", L"2.0").offer(L"x", L"1.0");
    CaptureLog log;
    Solver_t solver;
    const PackageReference_t target = PackageReference_t::parse(String(L"x"));
    solver.buildDomain(&target, w.src, PackageIDRefSet_t());
    const std::vector<std::string> expected = {
        "D|TrmSetup::Solver_t::extendDomainPkg|Loading package: x 1.0 (score: 1.000000)",
        "D|TrmSetup::Solver_t::extendDomainPkg|Loading package: x 2.0 (score: 1.000000)",
        "D|TrmSetup::Solver_t::extendDomainPkg|Updating package score: x 1.0 (score: 0.500000)",
    };
    EXPECT_EQ(log.lines, expected);
    ASSERT_EQ(solver.getWideDomain().getCount(), 2u);
    EXPECT_EQ(solver.getWideDomain().getFwIter().peek().weight, 0.5);
    // A plan's state carries the smallest weight too.
    Solver_t::Plan plan;
    const PackageReference_t one = PackageReference_t::parse(String(L"x (= 1.0)"));
    ASSERT_TRUE(Solver_t::createPlan(solver, w.src, plan, &one, Solver_t::Action::install));
    ASSERT_EQ(plan.state.getCount(), 1u);
    EXPECT_EQ(plan.state.getFwIter().peek().weight, 0.5);

    // Reported the smaller weight first: only the loading line.
    World w2;
    SolverTestSource::add(w2.src.local, L"x", L"2.0");
    SolverTestSource::add(w2.src.local, L"x", L"1.0");
    w2.offer(L"x", L"1.0");
    log.lines.clear();
    Solver_t solver2;
    solver2.buildDomain(&target, w2.src, PackageIDRefSet_t());
    EXPECT_TRUE(log.has("D|TrmSetup::Solver_t::extendDomainPkg|Loading package: x 1.0 (score: 0.500000)"));
    for (const auto& line : log.lines)
        EXPECT_EQ(line.find("Updating"), std::string::npos) << line;
}

// Requirements widen the domain to every matching version; conflicts are stored both ways and never widen
// it; a conflict with a package nobody offers is no error.
TEST(SolverTest, DomainRelations)
{
    World w;
    w.offer(L"A", L"1.0", {L"b (>= 2.0)"}, {L"q", L"ghost"});
    w.offer(L"b", L"1.0").offer(L"b", L"2.0").offer(L"b", L"3.0").offer(L"q", L"1.0");
    Solver_t solver;
    const PackageReference_t target = PackageReference_t::parse(String(L"A"));
    solver.buildDomain(&target, w.src, PackageIDRefSet_t());
    solver.buildRequiredBy(w.src);
    EXPECT_EQ(stateText(solver.getWideDomain()), "b 2.0,b 3.0,A 1.0");
    for (const wchar_t* v : {L"2.0", L"3.0"})
    {
        const auto by = solver.getRequiredBy(PackageID_t(String(L"b"), String(v)));
        ASSERT_EQ(by.size(), 1u);
        EXPECT_EQ(utf8(by[0].id->toString()), "A 1.0");
    }
    const PackageID_t a(String(L"A"), String(L"1.0"));
    const PackageID_t q(String(L"q"), String(L"1.0"));
    EXPECT_TRUE(solver.hasConflict(a, q));
    EXPECT_TRUE(solver.hasConflict(q, a));
    EXPECT_FALSE(solver.hasConflict(a, PackageID_t(String(L"b"), String(L"2.0"))));
}

// The search's log lines, and its figures: the plain search explores, the direct plan stops at once.
TEST(SolverTest, SearchLogLines)
{
    for (bool plain : {true, false})
    {
        World w;
        w.offer(L"app", L"1.0", {L"lib"}).offer(L"lib", L"1.0").offer(L"lib", L"2.0");
        CaptureLog log;
        const Outcome out = run(w, install, L"app", plain);
        EXPECT_EQ(out.plan, "+lib 2.0,+app 1.0");
        EXPECT_TRUE(
            log.has("I|TrmSetup::Solver_t::solveFast|Generating install plan for app (action: install)"));
        if (plain)
        {
            EXPECT_TRUE(log.has("D|TrmSetup::Solver_t::dumpState|New state: lib 2.0 - score: 1.000000"));
            EXPECT_TRUE(
                log.has("D|TrmSetup::Solver_t::dumpState|New state: lib 2.0,app 1.0 - score: 1.000000"));
            EXPECT_TRUE(
                log.has("I|TrmSetup::Solver_t::dumpStats|Solver stats - generated actions: 9, processed "
                        "actions: 5, processed states: 2, wide domain: 3, searched domain: 3"));
        }
        else
        {
            EXPECT_TRUE(
                log.has("I|TrmSetup::Solver_t::dumpStats|Solver stats - generated actions: 1, processed "
                        "actions: 1, processed states: 0, wide domain: 3, searched domain: 1"));
        }
    }
    World w;
    w.installed(L"a", L"1.0").installed(L"b", L"1.0", {L"a"});
    CaptureLog log;
    run(w, dropUnneeded, nullptr, false);
    const std::vector<std::string> expected = {
        "I|TrmSetup::Solver_t::solveFast|Generating install plan for all packages (action: uninstall)",
        "D|TrmSetup::Solver_t::dumpState|New state: a 1.0 - score: 1.000000",
        "D|TrmSetup::Solver_t::dumpState|New state:  - score: 1.000000",
        "I|TrmSetup::Solver_t::dumpStats|Solver stats - generated actions: 2, processed actions: 2, "
        "processed "
        "states: 2, wide domain: 2, searched domain: 2",
    };
    EXPECT_EQ(log.lines, expected);
}

// 300 installed packages with four newer versions each: a product of weights would be 2^-1200, zero as a
// double, and every change would tie; the exponent sums still prefer the newest target.
TEST(SolverTest, ScoresDoNotUnderflow)
{
    World w;
    for (int i = 0; i < 300; ++i)
    {
        const std::wstring name = L"p" + std::to_wstring(i);
        w.installed(name.c_str(), L"1.0");
        for (const wchar_t* v : {L"2.0", L"3.0", L"4.0", L"5.0"})
            w.offer(name.c_str(), v);
    }
    w.offer(L"x", L"1.0").offer(L"x", L"2.0");
    for (bool plain : {true, false})
    {
        const Outcome out = run(w, install, L"x", plain);
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.plan, "+x 2.0");
    }
}

// A requirement is met only by what is present before the package comes: packages that need each other
// are never installed, by the direct plans as by the plain search, and the failure names them, in the
// order each needs the next from the one nearest the target. Where another candidate or a present
// package breaks the cycle, the plan stands; a failure of another kind names none. An unneeded installed
// cycle is cleaned up, a needed one stays.
TEST(SolverTest, DependencyCycles)
{
    struct Case
    {
        const char* what;
        std::function<void(World&)> setup;
        const wchar_t* target;
        const char* plan; // null: no plan
        const char* cycle;
    };
    const auto ab = [](World& w) { w.offer(L"a", L"1.0", {L"b"}).offer(L"b", L"1.0", {L"a"}); };
    const Case cases[] = {
        {"two", ab, L"a", nullptr, "'a 1.0' and 'b 1.0' need each other"},
        {"two, the other first", ab, L"b", nullptr, "'b 1.0' and 'a 1.0' need each other"},
        {"below the target", [&](World& w) { ab(w), w.offer(L"top", L"1.0", {L"a"}); }, L"top", nullptr,
         "'a 1.0' and 'b 1.0' need each other"},
        {"three",
         [](World& w)
         { w.offer(L"a", L"1.0", {L"b"}).offer(L"b", L"1.0", {L"c"}).offer(L"c", L"1.0", {L"a"}); },
         L"a", nullptr, "'a 1.0', 'b 1.0' and 'c 1.0' need each other"},
        {"itself", [](World& w) { w.offer(L"a", L"1.0", {L"a"}); }, L"a", nullptr, "'a 1.0' needs itself"},
        {"through a version",
         [](World& w)
         { w.offer(L"a", L"2.0", {L"b"}).offer(L"b", L"1.0", {L"a (>= 2.0)"}).offer(L"a", L"1.0"); },
         L"a (= 2.0)", nullptr, "'a 2.0' and 'b 1.0' need each other"},
        {"one of them installed", [&](World& w) { ab(w), w.installed(L"b", L"1.0", {L"a"}); }, L"a", "+a 1.0",
         ""},
        {"another version breaks it",
         [](World& w)
         {
             w.offer(L"a", L"1.0", {L"b"}).offer(L"a", L"2.0", {L"b (= 2.0)"});
             w.offer(L"b", L"2.0", {L"a (>= 2.0)"}).offer(L"b", L"1.0");
         },
         L"a (= 1.0)", "+b 1.0,+a 1.0", ""},
        {"a conflict, no cycle",
         [](World& w) { w.offer(L"lib", L"1.0").offer(L"a", L"1.0", {L"lib"}, {L"lib"}); }, L"a", nullptr,
         ""},
    };
    for (const Case& c : cases)
    {
        for (bool plain : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (plain ? ", plain search" : ", direct"));
            World w;
            c.setup(w);
            const Outcome out = run(w, install, c.target, plain);
            EXPECT_EQ(out.error, "");
            EXPECT_EQ(out.ok, c.plan != nullptr);
            EXPECT_EQ(out.plan, c.plan ? c.plan : "");
            EXPECT_EQ(out.cycle, c.cycle);
        }
    }

    World c;
    c.installed(L"a", L"1.0", {L"b"})
        .installed(L"b", L"1.0", {L"a"})
        .installed(L"keep", L"1.0")
        .need(L"keep");
    Outcome out = run(c, dropUnneeded, nullptr, false);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan, "-b 1.0,-a 1.0");
    EXPECT_EQ(out.state, "keep 1.0");
    c.need(L"a");
    out = run(c, dropUnneeded, nullptr, false);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.state, "keep 1.0,b 1.0,a 1.0");
}

// t needs sixteen independent libraries, then x: a search that cannot reach t tries every subset of them
// and gives up at its budget. Where every plan for t needs a and b, which need each other, the install ends
// at once, without a search, naming them; behind one version of x only, the other version makes the plan;
// where the other version conflicts with t, the search gives up and names them as the reason (the plain
// search too, which does not refuse t at once). A search that gives up for another reason names none, also
// with a package out of the way whose requirement nothing offers.
TEST(SolverTest, CirclesEndAnInstallWithoutSpendingTheBudget)
{
    struct Case
    {
        const char* what;
        std::function<void(World&)> setup;
        bool plain;
        bool ok;
        const char* planEnd; // the plan's last steps
        const char* error;
        const char* cycle;
        bool impossible;
    };
    const char* const gaveUp = "Dependency search gave up after 20001 states without finding a plan";
    const std::string named = std::string(gaveUp) + ", because: 'a 1.0' and 'b 1.0' need each other";
    const Case cases[] = {
        {"every plan needs them", [](World& w) { w.offer(L"x", L"1.0", {L"a"}); }, false, false, "", "",
         "'a 1.0' and 'b 1.0' need each other", true},
        {"every plan needs them, plain search", [](World& w) { w.offer(L"x", L"1.0", {L"a"}); }, true, false,
         "", named.c_str(), "", false},
        {"behind one version", [](World& w) { w.offer(L"x", L"1.0").offer(L"x", L"2.0", {L"a"}); }, false,
         true, "+x 1.0,+t 1.0", "", "", false},
        {"behind one version, the other conflicting",
         [](World& w) { w.offer(L"x", L"1.0", {}, {L"t"}).offer(L"x", L"2.0", {L"a"}); }, false, false, "",
         named.c_str(), "", false},
        {"no circle: codecs conflict with filters, and a requirement nothing offers out of the way",
         [](World& w)
         {
             w.offer(L"x", L"1.0").installed(L"lib", L"1.0").offer(L"lib", L"2.0", {L"ghost"});
             for (const wchar_t* version : {L"1.0", L"2.0"})
                 w.offer(L"codec", version, {}, {L"filter"}).offer(L"filter", version);
             PackageRecord_t& t = w.src.remote.find(PackageID_t(String(L"t"), String(L"1.0")))->value;
             for (const wchar_t* name : {L"codec", L"filter", L"lib"})
                 t.depends.add(PackageReference_t::parse(String(name)));
         },
         false, false, "", gaveUp, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World w;
        w.offer(L"a", L"1.0", {L"b"}).offer(L"b", L"1.0", {L"a"});
        SolverTestSource::add(w.src.remote, L"t", L"1.0");
        PackageRecord_t& t = w.src.remote.find(PackageID_t(String(L"t"), String(L"1.0")))->value;
        for (int i = 0; i < 16; ++i)
        {
            const std::wstring name = L"r" + std::to_wstring(100 + i);
            w.offer(name.c_str(), L"1.0");
            t.depends.add(PackageReference_t::parse(String(name.c_str())));
        }
        t.depends.add(PackageReference_t::parse(String(L"x")));
        c.setup(w);
        const Outcome out = run(w, install, L"t", c.plain, 20000);
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.cycle, c.cycle);
        const std::string end = c.planEnd;
        EXPECT_EQ(out.plan.substr(out.plan.size() - std::min(out.plan.size(), end.size())), end);
        EXPECT_EQ(out.stats.impossible, c.impossible);
        if (c.impossible)
        {
            EXPECT_EQ(out.stats.processedStates, 0u);
        }
    }
}

// Twenty independent requirements: the plain search visits about 0.6 x 2^20 states and stops at its
// budget with a clear error; the direct plan needs none. Clean-up of 200 independent packages likewise.
TEST(SolverTest, GrowthFamiliesAndBudget)
{
    World w;
    std::vector<std::wstring> refs;
    for (int i = 0; i < 20; ++i)
    {
        refs.push_back(L"r" + std::to_wstring(100 + i));
        w.offer(refs.back().c_str(), L"1.0");
    }
    SolverTestSource::add(w.src.remote, L"t", L"1.0");
    PackageRecord_t& t = w.src.remote.find(PackageID_t(String(L"t"), String(L"1.0")))->value;
    for (const auto& r : refs)
        t.depends.add(PackageReference_t::parse(String(r.c_str())));

    Outcome out = run(w, install, L"t", false);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.stats.processedStates, 0u);
    EXPECT_EQ(out.plan.substr(0, 18), "+r100 1.0,+r101 1.");
    EXPECT_EQ(out.plan.substr(out.plan.size() - 16), "+r119 1.0,+t 1.0");

    out = run(w, install, L"t", true, 2000);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "Dependency search gave up after 2001 states without finding a plan");
    EXPECT_EQ(out.plan, "");

    World many;
    for (int i = 0; i < 200; ++i)
        many.installed((L"p" + std::to_wstring(1000 + i)).c_str(), L"1.0");
    out = run(many, dropUnneeded, nullptr, false);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.stats.direct);
    EXPECT_EQ(out.state, "");
    EXPECT_EQ(out.plan.substr(0, 20), "-p1199 1.0,-p1198 1.");
}

// Targets no reachable state can hold are refused at once instead of searching to the budget: a target
// with sixteen independent requirements that conflicts with a required package (the search would visit
// every subset of its requirements), and an upgrade a required dependent pins through a chain of names.
TEST(SolverTest, ImpossibleTargetsEndWithoutSearch)
{
    World w;
    SolverTestSource::add(w.src.remote, L"t", L"1.0", {}, {L"keep"});
    PackageRecord_t& t = w.src.remote.find(PackageID_t(String(L"t"), String(L"1.0")))->value;
    for (int i = 0; i < 16; ++i)
    {
        const std::wstring name = L"r" + std::to_wstring(100 + i);
        w.offer(name.c_str(), L"1.0");
        t.depends.add(PackageReference_t::parse(String(name.c_str())));
    }
    w.installed(L"keep", L"1.0").need(L"keep");
    Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.stats.impossible);
    EXPECT_EQ(out.stats.processedStates, 0u);
    EXPECT_EQ(out.state, "keep 1.0");
    out = run(w, install, L"t", true, 20000);
    EXPECT_EQ(out.error, "Dependency search gave up after 20001 states without finding a plan");

    // app needs mid, every mid needs lib 1.0: lib 2.0 cannot come while app stays.
    World c;
    c.installed(L"lib", L"1.0")
        .installed(L"mid", L"1.0", {L"lib (= 1.0)"})
        .installed(L"app", L"1.0", {L"mid"});
    c.offer(L"lib", L"2.0").offer(L"mid", L"2.0", {L"lib (= 1.0)"}).need(L"app");
    for (bool plain : {true, false})
    {
        out = run(c, install, L"lib (>= 2.0)", plain);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.state, "mid 1.0,lib 1.0,app 1.0");
        EXPECT_EQ(out.stats.impossible, !plain);
    }
    // Without app required, the chain goes and lib 2.0 comes.
    c.required.clear();
    out = run(c, install, L"lib (>= 2.0)", false);
    EXPECT_TRUE(out.ok);
    EXPECT_FALSE(out.stats.impossible);
    EXPECT_EQ(out.plan, "-app 1.0,-mid 1.0,+lib 2.0");
}

// keep is installed without the lib 2.0 it requires (which conflicts with it), and stays so while it
// stays; the target conflicts with the base 1.0 installed. With keep needing base 1.0, keep cannot stay;
// with any base, or with the mid that needs any base, base 1.0 can go only by a removal, after keep has
// gone (and mid, which has no other version), and keep cannot come back without lib 2.0.
// An installed package whose requirement nothing installed meets (y needs x 2.0, x 1.0 is installed): the
// version it asks for is in play, though nothing the target reaches asks for it, once x 1.0 may go. z forces
// x 1.0 out, and x must stay in some version: x 2.0 takes its place first; b leaves x alone, and x 2.0 out
// of its part.
TEST(SolverTest, ABrokenRequirementBringsInTheVersionItAsksFor)
{
    World w;
    w.installed(L"x", L"1.0").installed(L"y", L"1.0", {L"x (= 2.0)"}).offer(L"x", L"2.0").need(L"x");
    w.offer(L"z", L"1.0", {}, {L"x (= 1.0)"}).offer(L"b", L"1.0");
    Outcome out = run(w, install, L"z", false);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan, "+x 2.0,+z 1.0");
    EXPECT_EQ(out.state, "z 1.0,y 1.0,x 2.0");
    out = run(w, install, L"b", false);
    EXPECT_EQ(out.plan, "+b 1.0");
    EXPECT_EQ(out.stats.wideDomain, 3u);
}

TEST(SolverTest, ABrokenInstalledPackageCannotComeBack)
{
    for (const wchar_t* keepNeeds : {L"base (>= 1.0)", L"base", L"mid"})
    {
        SCOPED_TRACE(utf8(String(keepNeeds)));
        for (bool conflict : {true, false})
        {
            World w;
            SolverTestSource::add(w.src.remote, L"t", L"1.0", {}, conflict ? Refs{L"base (= 1.0)"} : Refs{});
            PackageRecord_t& t = w.src.remote.find(PackageID_t(String(L"t"), String(L"1.0")))->value;
            for (int i = 0; i < 16; ++i)
            {
                const std::wstring name = L"r" + std::to_wstring(100 + i);
                w.offer(name.c_str(), L"1.0");
                t.depends.add(PackageReference_t::parse(String(name.c_str())));
            }
            w.installed(L"base", L"1.0").offer(L"base", L"0.5").installed(L"lib", L"1.0");
            w.offer(L"lib", L"2.0", {}, {L"keep"}).installed(L"mid", L"1.0", {L"base"});
            w.installed(L"keep", L"1.0", {keepNeeds, L"lib (>= 2.0)"}).need(L"keep");
            Outcome out = run(w, install, L"t", false, 20000);
            EXPECT_EQ(out.error, "");
            EXPECT_EQ(out.ok, !conflict);
            EXPECT_EQ(out.stats.impossible, conflict);
            if (conflict)
            {
                EXPECT_EQ(out.stats.processedStates, 0u);
                EXPECT_EQ(out.state, "mid 1.0,lib 1.0,keep 1.0,base 1.0");
                out = run(w, install, L"t", true, 20000);
                EXPECT_EQ(out.error, "Dependency search gave up after 20001 states without finding a plan");
            }
            else
            {
                EXPECT_EQ(out.plan.substr(out.plan.size() - 16), "+r115 1.0,+t 1.0");
            }
        }
    }
}

namespace
{

// The plan, played step by step over the installed state (an install takes the place of another version of
// its name and of what it replaces), leads to the state it reports; in that state every package the plan
// installed is the only version of its name and has its requirements met and no conflict present.
bool soundPlan(World& w, const Outcome& out)
{
    // Play the plan over the installed state.
    std::vector<std::string> state;
    for (auto it = w.src.local.getFwIter(); it.hasItems();)
        state.push_back(utf8(it.getNext().key.toString()));
    const auto nameOf = [](const std::string& id) { return id.substr(0, id.find(' ')); };
    const auto idOf = [](const std::string& id)
    {
        const std::size_t blank = id.find(' ');
        const auto split = id.begin() + static_cast<std::ptrdiff_t>(blank);
        return PackageID_t(String(std::wstring(id.begin(), split).c_str()),
                           String(std::wstring(split + 1, id.end()).c_str()));
    };
    std::vector<std::string> installedByPlan;
    bool sound = true;
    std::size_t pos = 0;
    while (pos < out.plan.size())
    {
        std::size_t end = out.plan.find(',', pos);
        if (end == std::string::npos)
            end = out.plan.size();
        const std::string id = out.plan.substr(pos + 1, end - pos - 1);
        auto at = std::find(state.begin(), state.end(), id);
        if (out.plan[pos] == '-')
        {
            sound = sound && at != state.end();
            if (at != state.end())
                state.erase(at);
        }
        else
        {
            sound = sound && at == state.end();
            state.erase(std::remove_if(state.begin(), state.end(),
                                       [&](const std::string& s) { return nameOf(s) == nameOf(id); }),
                        state.end());
            const PackageRecord_t& r = w.src.remote.find(idOf(id))->value;
            for (std::size_t k = 0; k < r.replaces.getCount(); ++k)
                state.erase(std::remove_if(state.begin(), state.end(),
                                           [&](const std::string& s)
                                           { return r.replaces[k].match(idOf(s)); }),
                            state.end());
            state.push_back(id);
            installedByPlan.push_back(id);
        }
        pos = end + 1;
    }
    std::vector<std::string> reported;
    pos = 0;
    while (pos < out.state.size())
    {
        std::size_t end = out.state.find(',', pos);
        if (end == std::string::npos)
            end = out.state.size();
        reported.push_back(out.state.substr(pos, end - pos));
        pos = end + 1;
    }
    std::sort(state.begin(), state.end());
    std::sort(reported.begin(), reported.end());
    sound = sound && state == reported;
    for (const std::string& id : installedByPlan)
    {
        if (std::find(state.begin(), state.end(), id) == state.end())
            continue;
        for (const std::string& other : state)
            sound = sound && (other == id || nameOf(other) != nameOf(id));
        const PackageRecord_t& r = w.src.remote.find(idOf(id))->value;
        for (std::size_t d = 0; d < r.depends.getCount(); ++d)
        {
            bool met = false;
            for (const std::string& other : state)
                met = met || r.depends[d].match(idOf(other));
            sound = sound && met;
        }
        for (std::size_t k = 0; k < r.conflicts.getCount(); ++k)
        {
            for (const std::string& other : state)
                sound = sound && !r.conflicts[k].match(idOf(other));
        }
    }
    return sound;
}

// A requirement on the name: bare, ">=" or "=" one of the first two versions.
template <class Pick> PackageReference_t randomRequirement(Pick& pick, const wchar_t* name)
{
    std::wstring ref = name;
    const int rel = pick(3);
    if (rel == 1)
        ref += std::wstring(L" (>= ") + (pick(2) == 0 ? L"1.0" : L"2.0") + L")";
    if (rel == 2)
        ref += std::wstring(L" (= ") + (pick(2) == 0 ? L"1.0" : L"2.0") + L")";
    return PackageReference_t::parse(String(ref.c_str()));
}

// A random world without dependency cycles (requirements point to later names only). Installed: some
// names, in their newest version when newestOnly, else in any version (weights below 1).
void randomWorld(World& w, std::mt19937& rng, bool newestOnly, std::wstring& target, Request& request)
{
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const wchar_t* names[] = {L"a", L"b", L"c", L"d", L"e", L"f", L"g"};
    static const wchar_t* versions[] = {L"1.0", L"2.0", L"3.0"};
    const int nameCount = 4 + pick(4);
    std::vector<int> versionCount(nameCount);
    for (int n = 0; n < nameCount; ++n)
    {
        versionCount[n] = 1 + pick(3);
        for (int v = 0; v < versionCount[n]; ++v)
        {
            PackageRecord_t& r = SolverTestSource::add(w.src.remote, names[n], versions[v]);
            const int depCount = pick(3);
            for (int d = 0; d < depCount && n + 1 < nameCount; ++d)
            {
                r.depends.add(randomRequirement(pick, names[n + 1 + pick(nameCount - n - 1)]));
            }
            const int other = pick(nameCount);
            if (pick(8) == 0 && other != n)
                r.conflicts.add(PackageReference_t::parse(String(names[other])));
            if (pick(16) == 0 && other != n)
                r.replaces.add(PackageReference_t::parse(String(names[other])));
        }
    }
    for (int n = 0; n < nameCount; ++n)
    {
        if (pick(2) != 0)
            continue;
        const int v = newestOnly ? versionCount[n] - 1 : pick(versionCount[n]);
        const PackageRecord_t& r =
            w.src.remote.find(PackageID_t(String(names[n]), String(versions[v])))->value;
        SolverTestSource::add(w.src.local, names[n], versions[v]) = r;
        if (pick(3) == 0)
            w.need(names[n]);
    }
    const int kind = pick(3);
    target = names[pick(nameCount)];
    if (kind == 0 && pick(3) == 0)
        target += std::wstring(L" (= ") + versions[pick(2)] + L")";
    request = kind == 0 ? install : kind == 1 ? uninstall : dropUnneeded;
}

} // namespace

namespace
{

// The state (its text form) holds a package that another present package replaces.
bool holdsReplaced(World& w, const std::string& state)
{
    std::vector<PackageID_t> ids;
    for (std::size_t pos = 0; pos < state.size();)
    {
        std::size_t end = state.find(',', pos);
        if (end == std::string::npos)
            end = state.size();
        const std::string id = state.substr(pos, end - pos);
        const std::size_t blank = id.find(' ');
        ids.emplace_back(
            String(std::wstring(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(blank)).c_str()),
            String(std::wstring(id.begin() + static_cast<std::ptrdiff_t>(blank) + 1, id.end()).c_str()));
        pos = end + 1;
    }
    for (const PackageID_t& id : ids)
    {
        const auto* found = w.src.remote.find(id);
        if (!found)
            continue;
        for (std::size_t r = 0; r < found->value.replaces.getCount(); ++r)
        {
            for (const PackageID_t& other : ids)
            {
                if (!(other == id) && found->value.replaces[r].match(other))
                    return true;
            }
        }
    }
    return false;
}

// What one seed's rounds of random worlds show: rounds compared, rounds with the same plan, and a line per
// round where the direct plan ends worse than the plain search.
struct Comparison
{
    int compared = 0;
    int identical = 0;
    std::string report;
};

Comparison compareWithPlainSearch(std::uint32_t seed, int rounds, bool newestOnly)
{
    std::mt19937 rng(seed);
    Comparison result;
    for (int round = 0; round < rounds; ++round)
    {
        World w;
        std::wstring target;
        Request request;
        randomWorld(w, rng, newestOnly, target, request);
        const Outcome plain = run(w, request, target.c_str(), true, 200000);
        const Outcome fast = run(w, request, target.c_str(), false, 200000);
        if (plain.error.find("gave up") != std::string::npos)
            continue;
        ++result.compared;
        if (plain.plan == fast.plan && plain.state == fast.state)
            ++result.identical;
        bool same = plain.error == fast.error;
        const bool replacedRule = plain.ok && holdsReplaced(w, plain.state);
        if (request == dropUnneeded)
            same = same && plain.ok == fast.ok && plain.state == fast.state;
        else if (plain.ok && !replacedRule)
        {
            // Uninstall: the score, then fewer installed names taken away. Install: fewer installed names
            // taken away, then (with only newest versions installed) the score.
            const auto order = [request, newestOnly](const Outcome& o)
            {
                return request != install ? std::make_pair(o.score, o.removed)
                                          : std::make_pair(o.removed, newestOnly ? o.keptScore : 0);
            };
            same = same && fast.ok && order(fast) <= order(plain);
        }
        if (fast.ok)
            same = same && soundPlan(w, fast);
        if (!same)
        {
            for (auto it = w.src.remote.getFwIter(); it.hasItems();)
            {
                auto& pr = it.getNext();
                result.report += " " + utf8(pr.key.toString()) + "{";
                for (std::size_t i = 0; i < pr.value.depends.getCount(); ++i)
                    result.report += utf8(pr.value.depends[i].toString()) + ";";
                for (std::size_t i = 0; i < pr.value.conflicts.getCount(); ++i)
                    result.report += "!" + utf8(pr.value.conflicts[i].toString()) + ";";
                for (std::size_t i = 0; i < pr.value.replaces.getCount(); ++i)
                    result.report += "R" + utf8(pr.value.replaces[i].toString()) + ";";
                result.report += "}";
            }
            result.report += " installed:";
            for (auto it = w.src.local.getFwIter(); it.hasItems();)
                result.report += " " + utf8(it.getNext().key.toString());
            result.report += " need:";
            for (auto& n : w.required)
                result.report += " " + utf8(String(n.c_str()));
            result.report += "\n";
            result.report += "seed " + std::to_string(seed) + " round " + std::to_string(round) + " " +
                             utf8(String(target.c_str())) + ": plain [" + std::to_string(plain.ok) + " " +
                             plain.plan + " | " + plain.error + "] direct [" + std::to_string(fast.ok) + " " +
                             fast.plan + " | " + fast.error + "]\n";
        }
    }
    return result;
}

} // namespace

// Random small worlds, solved by the direct plans (closure, greedy plan, pruned search) and by the plain
// search; over a table of seeds, each with its thousands of rounds (the rounds that once showed a fault
// among them). Every round holds, but for these deliberate differences:
// - a round where the plain search gives up is not compared;
// - the plain search may end with a package beside one that replaces it (it does not keep replaced
//   packages out after their install); a plan never does, so there its result is no measure;
// - an install may take fewer installed names away than the plain search, at any score (the direct
//   plans keep what is installed first), and among goals of equal order keep another;
// - with outdated packages installed, removing one raises a state's score: the plain search goes on past
//   its first goal to remove outdated packages, and visits removals in score order, so installs are
//   compared by the names they take away only, and the clean-up by its state.
// With every installed package at its newest version, an install is compared by the names it takes away,
// then by the score, and nearly every plan is the same step by step.
TEST(SolverTest, DirectPlansMatchThePlainSearch)
{
    const struct
    {
        std::uint32_t seed;
        int rounds;
    } seeds[] = {{1234, 3000}, {1000, 6000},  {1003, 15000}, {1010, 6000},
                 {1016, 4000}, {1022, 10000}, {7, 20000}};
    for (bool newestOnly : {true, false})
    {
        for (const auto& s : seeds)
        {
            SCOPED_TRACE(std::to_string(s.seed) +
                         (newestOnly ? " newest versions installed" : " any versions"));
            const Comparison c = compareWithPlainSearch(s.seed, s.rounds, newestOnly);
            EXPECT_GT(c.compared, s.rounds * 7 / 8);
            if (newestOnly)
            {
                EXPECT_GE(c.identical, c.compared - c.compared / 50);
            }
            EXPECT_EQ(c.report, "");
        }
    }
}

// Without a sink of its own the solver writes to the framework log (standard error).
TEST(SolverTest, FrameworkLogByDefault)
{
    ISolverLogSink* previous = setSolverLogSink(nullptr);
    EXPECT_TRUE(getSolverLogSink().isEnabled(ISolverLogSink::levelDebug));
    World w;
    w.offer(L"app", L"1.0", {L"lib"}).offer(L"lib", L"1.0");
    const Outcome out = run(w, install, L"app", false);
    setSolverLogSink(previous);
    EXPECT_EQ(out.plan, "+lib 1.0,+app 1.0");
}

// A package whose requirements come back to its own name in another version: a 2.0 needs b, b needs
// a 1.0. No valid state holds a 2.0 (a name holds one version), so no plan may install a 1.0 for b and
// then a 2.0 beside it; from an installed a 1.0 the same.
TEST(SolverTest, RequirementsThatComeBackToTheNameInAnotherVersion)
{
    const auto oneVersionPerName = [](const std::string& state)
    {
        std::vector<std::string> names;
        std::size_t pos = 0;
        while (pos < state.size())
        {
            std::size_t end = state.find(',', pos);
            if (end == std::string::npos)
                end = state.size();
            names.push_back(state.substr(pos, state.find(' ', pos) - pos));
            pos = end + 1;
        }
        std::sort(names.begin(), names.end());
        return std::adjacent_find(names.begin(), names.end()) == names.end();
    };
    const auto make = [](World& w, bool installedOld)
    {
        w.offer(L"a", L"2.0", {L"b"})
            .offer(L"b", L"1.0", {L"a (= 1.0)"})
            .offer(L"top", L"1.0", {L"a (>= 2.0)"});
        if (installedOld)
            w.installed(L"a", L"1.0");
        else
            w.offer(L"a", L"1.0");
    };
    for (bool installedOld : {false, true})
    {
        World w;
        make(w, installedOld);
        for (bool plain : {true, false})
        {
            SCOPED_TRACE(std::string(installedOld ? "a 1.0 installed" : "nothing installed") +
                         (plain ? ", plain search" : ", direct"));
            Outcome out = run(w, install, L"a (= 2.0)", plain);
            EXPECT_EQ(out.error, "");
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(out.plan, "");
            EXPECT_EQ(out.state, installedOld ? "a 1.0" : "");
            EXPECT_TRUE(oneVersionPerName(out.state)) << out.state;

            // Through a package that needs a 2.0: the same.
            out = run(w, install, L"top", plain);
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(out.plan, "");
            EXPECT_TRUE(oneVersionPerName(out.state)) << out.state;

            // Any a: a 1.0 alone.
            out = run(w, install, L"a", plain);
            EXPECT_TRUE(out.ok);
            EXPECT_EQ(out.plan, installedOld ? "" : "+a 1.0");
            EXPECT_EQ(out.state, "a 1.0");
        }
    }
}

// Random small worlds whose requirements may point back (dependency cycles, also through another version
// of a name on the way): every plan the direct path returns, played step by step (an install takes the
// place of another version of its name), leads to the state it reports; in that state every package the
// plan installed is the only version of its name and has its requirements met and no conflict present.
TEST(SolverTest, PlansWithCyclesLeadToTheirState)
{
    std::mt19937 rng(4321);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const wchar_t* names[] = {L"a", L"b", L"c", L"d", L"e"};
    static const wchar_t* versions[] = {L"1.0", L"2.0", L"3.0"};
    int planned = 0;
    std::string report;
    for (int round = 0; round < 400; ++round)
    {
        World w;
        const int nameCount = 3 + pick(3);
        std::vector<int> versionCount(nameCount);
        for (int n = 0; n < nameCount; ++n)
        {
            versionCount[n] = 1 + pick(3);
            for (int v = 0; v < versionCount[n]; ++v)
            {
                PackageRecord_t& r = SolverTestSource::add(w.src.remote, names[n], versions[v]);
                const int depCount = pick(3);
                for (int d = 0; d < depCount; ++d)
                {
                    const int other = pick(nameCount);
                    if (other == n)
                        continue;
                    r.depends.add(randomRequirement(pick, names[other]));
                }
                const int other = pick(nameCount);
                if (pick(10) == 0 && other != n)
                    r.conflicts.add(PackageReference_t::parse(String(names[other])));
            }
        }
        for (int n = 0; n < nameCount; ++n)
        {
            if (pick(3) != 0)
                continue;
            const int v = pick(versionCount[n]);
            const PackageRecord_t& r =
                w.src.remote.find(PackageID_t(String(names[n]), String(versions[v])))->value;
            SolverTestSource::add(w.src.local, names[n], versions[v]) = r;
        }
        std::wstring target = names[pick(nameCount)];
        if (pick(2) == 0)
            target += std::wstring(L" (= ") + versions[pick(3)] + L")";
        const Outcome out = run(w, install, target.c_str(), false, 200000);
        if (!out.ok || out.plan.empty())
            continue;
        ++planned;

        const bool sound = soundPlan(w, out);
        if (!sound)
        {
            report += "round " + std::to_string(round) + " " + utf8(String(target.c_str())) + ": " +
                      out.plan + " -> " + out.state + "\n";
        }
    }
    EXPECT_GT(planned, 100);
    EXPECT_EQ(report, "");
}

// Among goals of equal score the plan that takes fewer installed packages away wins: a downgrade that
// must take the dependents of the newer version away brings back those that accept the older one. An
// installed package that would come back only in its outdated version stays away in the plain search
// (removing it raises the score); the direct search scores a removed installed name as kept, so it
// comes back.
TEST(SolverTest, EqualScoresKeepWhatIsInstalled)
{
    for (bool plain : {true, false})
    {
        SCOPED_TRACE(plain ? "plain search" : "direct");
        World w;
        w.installed(L"lib", L"2.0").installed(L"app", L"1.0", {L"lib"}).offer(L"lib", L"1.0");
        w.offer(L"t", L"1.0", {L"lib (= 1.0)"});
        Outcome out = run(w, install, L"t", plain);
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.plan, "-app 1.0,-lib 2.0,+lib 1.0,+t 1.0,+app 1.0");
        EXPECT_EQ(out.state, "t 1.0,lib 1.0,app 1.0");

        // app's newest version needs lib 2.0: only app 1.0, outdated now, can come back.
        w.offer(L"app", L"2.0", {L"lib (>= 2.0)"});
        out = run(w, install, L"t", plain);
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.plan,
                  plain ? "-app 1.0,-lib 2.0,+lib 1.0,+t 1.0" : "-app 1.0,-lib 2.0,+lib 1.0,+t 1.0,+app 1.0");
        EXPECT_EQ(out.state, plain ? "t 1.0,lib 1.0" : "t 1.0,lib 1.0,app 1.0");
    }
}

// A downgrade takes the dependents of the newer version away. The direct plan brings each back in the
// version that works with the older one, outdated or not, and what needs it after it; the plain search
// keeps them away (removing an outdated package raises the score).
TEST(SolverTest, InstallBringsBackDependentsInAnotherVersion)
{
    World w;
    w.installed(L"lib", L"2.0").offer(L"lib", L"1.0");
    w.installed(L"mid", L"2.0", {L"lib (>= 2.0)"}).offer(L"mid", L"1.0", {L"lib"});
    w.installed(L"app", L"1.0", {L"mid"});
    w.offer(L"t", L"1.0", {L"lib (= 1.0)"});
    Outcome out = run(w, install, L"t", true);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan, "-app 1.0,-mid 2.0,-lib 2.0,+lib 1.0,+t 1.0");
    EXPECT_EQ(out.state, "t 1.0,lib 1.0");
    out = run(w, install, L"t", false);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan, "-app 1.0,-mid 2.0,-lib 2.0,+lib 1.0,+t 1.0,+mid 1.0,+app 1.0");
    EXPECT_EQ(out.state, "t 1.0,mid 1.0,lib 1.0,app 1.0");
    EXPECT_EQ(out.removed, 0);
}

namespace
{

// t 1.0 requires count more packages that nothing else needs: too many for the plain search to try all.
void addTargetRequirement(World& w, const wchar_t* name)
{
    w.src.remote.find(PackageID_t(String(L"t"), String(L"1.0")))
        ->value.depends.add(PackageReference_t::parse(String(name)));
}

void addIndependentRequirements(World& w, int count, bool twoVersions = false)
{
    PackageRecord_t& t = w.src.remote.find(PackageID_t(String(L"t"), String(L"1.0")))->value;
    for (int i = 0; i < count; ++i)
    {
        const std::wstring name = L"r" + std::to_wstring(100 + i);
        w.offer(name.c_str(), L"1.0");
        if (twoVersions)
            w.offer(name.c_str(), L"2.0");
        t.depends.add(PackageReference_t::parse(String(name.c_str())));
    }
}

} // namespace

// The first choice of a requirement (x's newest version, which pins lib 1.0) leaves another requirement
// unmet (y needs lib 2.0), and sixteen independent requirements make the search too wide to find the way
// round: the greedy plan tries the next candidate (x 1.0) instead of giving up.
TEST(SolverTest, GreedyPlanTriesTheNextCandidate)
{
    World w;
    w.offer(L"x", L"1.0", {L"lib"})
        .offer(L"x", L"2.0", {L"lib (= 1.0)"})
        .offer(L"y", L"1.0", {L"lib (>= 2.0)"});
    w.offer(L"lib", L"1.0").offer(L"lib", L"2.0");
    SolverTestSource::add(w.src.remote, L"t", L"1.0", {L"x", L"y"});
    addIndependentRequirements(w, 16);
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan.substr(0, 38), "+lib 2.0,+x 1.0,+y 1.0,+r100 1.0,+r101");
    EXPECT_EQ(out.state.substr(0, 24), "y 1.0,x 1.0,t 1.0,r115 1");
    EXPECT_EQ(run(w, install, L"t", true, 20000).error,
              "Dependency search gave up after 20001 states without finding a plan");
}

// Two implementations of a virtual name that conflict: a takes the preferred one (bare, the higher
// version), b needs the other (pari). Putting pari in takes bare away, and a with it; a coming back takes
// pari away again. The try that fails so blames the choice that brought bare in (not a later choice among
// versions of an independent requirement), and the next one takes pari for a too. Before that, m's chain
// fails at another choice (the newer V-ufo needs what needs it). Sixteen independent requirements with two
// versions each make the search too wide to find the plan.
TEST(SolverTest, GreedyPlanPassesOverAChoiceALaterInstallTookAway)
{
    World w;
    w.offer(L"a", L"1.0", {L"V-sig"})
        .offer(L"b", L"1.0", {L"pari"})
        .offer(L"bare", L"1.0", {}, {L"pari"}, {}, {L"V-sig (= 2.0)"})
        .offer(L"pari", L"1.0", {}, {L"bare"}, {}, {L"V-sig (= 1.0)"});
    w.offer(L"m", L"1.0", {L"fonts"})
        .offer(L"fonts", L"1.0", {L"V-ufo"})
        .offer(L"V-ufo", L"1.0")
        .offer(L"V-ufo", L"2.0", {L"ufo"}, {L"V-ufo (< 2.0)"})
        .offer(L"ufo", L"1.0", {L"fonts"});
    SolverTestSource::createMetapackages(w.src.remote);
    SolverTestSource::add(w.src.remote, L"t", L"1.0", {L"a", L"m", L"b"});
    addIndependentRequirements(w, 16, true);
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.stats.greedy);
    EXPECT_EQ(out.plan.substr(0, 64), "+pari 1.0,+V-sig 1.0,+a 1.0,+V-ufo 1.0,+fonts 1.0,+m 1.0,+b 1.0,")
        << out.plan;
    EXPECT_LT(out.stats.processedStates, 100u);
    EXPECT_EQ(out.plan.find("bare"), std::string::npos);
}

// A pin deep in the target's chain (c needs lib 1.0) that the first choices miss: a's newest version
// comes first and needs lib 2.0. The failed try shows which lib the chain needs, and the next one takes
// the a that accepts it. Sixteen requirements with two versions each between a and b make trying every
// choice in turn, and the search, too wide to find it.
TEST(SolverTest, GreedyPlanLearnsTheVersionAPinNeeds)
{
    World w;
    w.offer(L"lib", L"1.0")
        .offer(L"lib", L"2.0")
        .offer(L"a", L"1.0", {L"lib"})
        .offer(L"a", L"2.0", {L"lib (>= 2.0)"})
        .offer(L"b", L"1.0", {L"c"})
        .offer(L"c", L"1.0", {L"lib (= 1.0)"});
    SolverTestSource::add(w.src.remote, L"t", L"1.0", {L"a"});
    addIndependentRequirements(w, 16, true);
    addTargetRequirement(w, L"b");
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan.substr(0, 36), "+lib 1.0,+a 1.0,+r100 2.0,+r101 2.0,");
    EXPECT_EQ(out.plan.substr(out.plan.size() - 30), "+r115 2.0,+c 1.0,+b 1.0,+t 1.0");
    EXPECT_TRUE(out.stats.greedy);
}

// Among the candidates of a requirement, one whose own requirements accept what is installed comes
// before a newer one that would downgrade a library: user 9.0 pins base 1.0, so taking it would take base
// 2.0 and its dependent app away and bring them back, for the same score.
TEST(SolverTest, GreedyPlanKeepsTheVersionsInstalled)
{
    World w;
    w.installed(L"base", L"2.0").installed(L"app", L"1.0", {L"base"});
    w.offer(L"base", L"1.0")
        .offer(L"user", L"8.0", {L"base"})
        .offer(L"user", L"9.0", {L"base (= 1.0)"})
        .offer(L"t", L"1.0", {L"user (>= 5.0)"});
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan, "+user 8.0,+t 1.0");
    EXPECT_EQ(out.state, "user 8.0,t 1.0,base 2.0,app 1.0");
}

// The target pins base 1.0, which the installed app 1.0 refuses; app 2.0, which nothing asks for and
// so is not among the candidates at first, accepts it. The plan takes app 2.0 instead of taking app away.
TEST(SolverTest, InstallKeepsANameInAVersionNothingAskedFor)
{
    World w;
    w.installed(L"base", L"2.0").installed(L"app", L"1.0", {L"base (>= 2.0)"});
    w.offer(L"base", L"1.0").offer(L"app", L"2.0", {L"base"}).offer(L"t", L"1.0", {L"base (= 1.0)"});
    Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.removed, 0);
    EXPECT_EQ(out.plan, "-app 1.0,-base 2.0,+base 1.0,+t 1.0,+app 2.0");
    EXPECT_EQ(out.state, "t 1.0,base 1.0,app 2.0");
    // The plain search keeps the candidates as they are: app goes.
    out = run(w, install, L"t", true, 20000);
    EXPECT_EQ(out.removed, 1);

    // An app 2.0 that needs a package found nowhere changes nothing: the first plan stands.
    World m;
    m.installed(L"base", L"2.0").installed(L"app", L"1.0", {L"base (>= 2.0)"});
    m.offer(L"base", L"1.0").offer(L"app", L"2.0", {L"gone"}).offer(L"t", L"1.0", {L"base (= 1.0)"});
    out = run(m, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan, "-app 1.0,-base 2.0,+base 1.0,+t 1.0");
}

// A required package that the greedy plan had to take away (a dependent of the version a downgrade
// removes) comes back before the plan is judged, here where sixteen independent requirements make the
// search too wide to find it.
TEST(SolverTest, GreedyPlanBringsBackRequiredPackages)
{
    World w;
    w.installed(L"lib", L"2.0").installed(L"app", L"1.0", {L"lib"}).offer(L"lib", L"1.0").need(L"app");
    SolverTestSource::add(w.src.remote, L"t", L"1.0", {L"lib (= 1.0)"});
    addIndependentRequirements(w, 16);
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan.substr(0, 37), "-app 1.0,-lib 2.0,+lib 1.0,+r100 1.0,");
    EXPECT_EQ(out.plan.substr(out.plan.size() - 25), "+r115 1.0,+t 1.0,+app 1.0");
}

// Bringing one required package back takes another away again (b 1.0 pins c 1.0, which replaces the c 2.0
// that a 2.0 needs): the greedy plan goes round once more and brings a back in the version that fits (z
// brings every version into play).
TEST(SolverTest, GreedyPlanBringsBackWhatAnotherRoundTookAway)
{
    World w;
    w.installed(L"lib", L"2.0")
        .installed(L"c", L"2.0")
        .installed(L"a", L"2.0", {L"lib", L"c (>= 2.0)"})
        .installed(L"b", L"2.0", {L"lib (>= 2.0)"})
        .installed(L"z", L"1.0", {L"a", L"b", L"c"})
        .offer(L"lib", L"1.0")
        .offer(L"c", L"1.0")
        .offer(L"a", L"1.0", {L"lib"})
        .offer(L"b", L"1.0", {L"lib", L"c (= 1.0)"})
        .need(L"a")
        .need(L"b");
    SolverTestSource::add(w.src.remote, L"t", L"1.0", {L"lib (= 1.0)"});
    addIndependentRequirements(w, 16);
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.state.substr(0, 17), "z 1.0,t 1.0,r115 ");
    EXPECT_EQ(out.state.substr(out.state.size() - 25), "lib 1.0,c 1.0,b 1.0,a 1.0");
}

// The way back of a required package must keep the target: helper's newest version would need lib 2.0
// again and take t away, so app comes back with the next candidate, helper 1.0.
TEST(SolverTest, GreedyPlanBringsBackRequiredPackagesAroundTheTarget)
{
    World w;
    w.installed(L"lib", L"2.0")
        .installed(L"helper", L"2.0", {L"lib (>= 2.0)"})
        .installed(L"app", L"1.0", {L"helper"})
        .offer(L"lib", L"1.0")
        .offer(L"helper", L"1.0", {L"lib"})
        .need(L"app");
    SolverTestSource::add(w.src.remote, L"t", L"1.0", {L"lib (= 1.0)"});
    addIndependentRequirements(w, 16);
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan.substr(0, 44), "-app 1.0,-helper 2.0,-lib 2.0,+lib 1.0,+r100");
    EXPECT_EQ(out.plan.substr(out.plan.size() - 27), "+t 1.0,+helper 1.0,+app 1.0");
}

// One solver kept across a sequence of plans (as update-all and the installer use it) against a fresh
// solver for each plan on the same state: the same result, steps, state with weights, statistics, error
// and log lines. The kept domain serves plans whose start and target it holds (it is then larger than the
// part the plan uses), and grows where the start gains a package outside it or a target brings new
// candidates; required names change between plans; with the domain's lines logged, and after a target
// nobody offers, it is built anew.
TEST(SolverTest, KeptDomainPlansAsAFreshSolver)
{
    World w;
    w.installed(L"lib", L"1.0")
        .installed(L"app", L"1.0", {L"lib"})
        .installed(L"tool", L"1.0", {L"lib (= 1.0)"});
    w.offer(L"lib", L"2.0").offer(L"lib", L"3.0", {}, {L"old (< 2.0)"});
    w.offer(L"app", L"2.0", {L"lib (>= 2.0)", L"gui"}).offer(L"gui", L"1.0", {L"lib"}, {L"tool (< 2.0)"});
    w.offer(L"tool", L"2.0", {L"lib (>= 2.0)"}).offer(L"old", L"1.0").offer(L"new", L"1.0", {L"old"});
    SolverTestSource::add(w.src.local, L"extra", L"1.0");
    struct Step
    {
        const wchar_t* target; // null: all packages
        Solver_t::Action action;
        std::vector<const wchar_t*> required;
        bool addExtra;   // the state gains a package no earlier domain held
        bool logged;     // with the domain's lines logged
        bool keptLarger; // the kept domain is larger than the part the plan uses
    };
    const auto I = Solver_t::Action::install;
    const auto U = Solver_t::Action::uninstall;
    const std::vector<Step> steps = {
        {L"app (> 1.0)", I, {}, false, false, false},
        {L"lib (> 2.0)", I, {}, false, false, true},
        {L"tool (> 1.0)", I, {L"app"}, false, false, true},
        {L"new", I, {L"app"}, true, false, true},
        {L"gui", U, {}, false, false, true},
        {L"old", U, {L"app"}, false, true, false},
        {L"new", I, {L"tool"}, false, false, false},
        {L"ghost", I, {}, false, false, true},
        {nullptr, U, {L"app"}, false, false, false}, // built anew after the error
        {nullptr, I, {}, false, false, false},
    };
    Solver_t kept;
    Solver_t::Plan plan;
    plan.state = w.src.installedState();
    {
        // The kept solver has planned before.
        Solver_t::Plan first = plan;
        ASSERT_TRUE(Solver_t::createInstallPlan(PackageReference_t::parse(String(L"app (> 1.0)")), kept,
                                                w.src, first, Solver_t::Action::install));
    }
    const PackageID_t extra(String(L"extra"), String(L"1.0"));
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        if (step.addExtra)
            plan.state.insert(PackageIDRef_t(&w.src.local.find(extra)->key, 1.0));
        Solver_t fresh;
        for (Solver_t* s : {&kept, &fresh})
        {
            s->getRequiredNames().clear();
            for (const wchar_t* name : step.required)
                s->getRequiredNames().insert(String(name));
        }
        std::unique_ptr<PackageReference_t> target;
        if (step.target)
            target = std::make_unique<PackageReference_t>(PackageReference_t::parse(String(step.target)));
        struct Result
        {
            bool ok = false;
            std::string error, steps, state;
            std::vector<std::string> lines;
        };
        Solver_t::Plan freshPlan = plan;
        const auto solve = [&](Solver_t& solver, Solver_t::Plan& p)
        {
            Result r;
            std::unique_ptr<CaptureLog> log;
            if (step.logged)
                log = std::make_unique<CaptureLog>();
            try
            {
                r.ok = Solver_t::createPlan(solver, w.src, p, target.get(), step.action);
            }
            catch (const Exception& e)
            {
                r.error = utf8(e.getMessage());
            }
            r.steps = planText(p);
            for (auto it = p.state.getFwIter(); it.hasItems();)
            {
                const PackageIDRef_t& m = it.getNext();
                r.state += utf8(m.id->toString()) + "/" + std::to_string(m.weight) + ",";
            }
            if (log)
                r.lines = log->lines;
            return r;
        };
        const Result a = solve(kept, plan);
        const Result b = solve(fresh, freshPlan);
        EXPECT_EQ(a.ok, b.ok);
        EXPECT_EQ(a.error, b.error);
        EXPECT_EQ(a.steps, b.steps);
        EXPECT_EQ(a.state, b.state);
        EXPECT_EQ(a.lines, b.lines);
        EXPECT_EQ(step.logged, !a.lines.empty());
        const Solver_t::Stats& x = kept.getStats();
        const Solver_t::Stats& y = fresh.getStats();
        EXPECT_EQ(x.wideDomain, y.wideDomain);
        EXPECT_EQ(x.searchedDomain, y.searchedDomain);
        EXPECT_EQ(x.processedStates, y.processedStates);
        EXPECT_EQ(x.processedActions, y.processedActions);
        EXPECT_EQ(x.generatedActions, y.generatedActions);
        if (a.error.empty())
        {
            EXPECT_EQ(kept.getWideDomain().getCount() > x.wideDomain, step.keptLarger);
        }
        if (step.addExtra)
        {
            PackageIDRef_t probe(&extra, 1.0);
            EXPECT_TRUE(kept.getWideDomain().find(probe) != nullptr);
        }
    }
}

// One solver plans the same update from states that alternate: with app and tool installed, which hold
// on to the installed lib, then without them. The solver has met their requirements before they came and
// after they went; it must weigh them as a fresh solver does each time. Present, both are in the way: app
// is updated first (the new lib needs the newer app), then tool goes. Absent, nothing reaches tool or its
// helper.
// Three hundred packages that nothing relates to make the state as large as a solver keeps its lists of
// present dependents for.
TEST(SolverTest, KeptSolverWeighsTheDependentsOfEachState)
{
    World w;
    for (int i = 0; i < 300; ++i)
        w.installed((L"other" + std::to_wstring(i)).c_str(), L"1.0");
    w.installed(L"lib", L"1.0").installed(L"app", L"1.0", {L"lib (= 1.0)"});
    w.installed(L"tool", L"1.0", {L"lib (= 1.0)", L"helper"}).installed(L"helper", L"1.0");
    w.offer(L"lib", L"2.0", {L"app"}).offer(L"app", L"2.0", {L"lib"});
    const PackageReference_t update = PackageReference_t::parse(String(L"lib (> 1.0)"));
    const PackageIDRefSet_t withThem = w.src.installedState();
    PackageIDRefSet_t withoutThem = withThem;
    const PackageID_t app(String(L"app"), String(L"1.0"));
    const PackageID_t tool(String(L"tool"), String(L"1.0"));
    const PackageID_t helper(String(L"helper"), String(L"1.0"));
    withoutThem.erase(PackageIDRef_t(&app, 1.0));
    withoutThem.erase(PackageIDRef_t(&tool, 1.0));
    withoutThem.erase(PackageIDRef_t(&helper, 1.0));
    ASSERT_EQ(withoutThem.getCount(), 301u);
    Solver_t kept;
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        Solver_t fresh;
        Solver_t::Plan a;
        Solver_t::Plan b;
        a.state = b.state = round % 2 == 0 ? withThem : withoutThem;
        EXPECT_TRUE(Solver_t::createInstallPlan(update, kept, w.src, a, Solver_t::Action::install));
        EXPECT_TRUE(Solver_t::createInstallPlan(update, fresh, w.src, b, Solver_t::Action::install));
        EXPECT_EQ(planText(a), round % 2 == 0 ? "+app 2.0,-tool 1.0,+lib 2.0" : "+app 2.0,+lib 2.0");
        EXPECT_EQ(planText(a), planText(b));
        EXPECT_EQ(stateText(a.state), stateText(b.state));
        EXPECT_EQ(kept.getStats().wideDomain, fresh.getStats().wideDomain);
    }
}

namespace
{

// Records the info lines only. The domain's debug lines stay off, so that a kept domain serves the plans,
// unless asked for: a solver then makes every plan in full (no single update step).
class InfoLog : public ISolverLogSink
{
public:
    explicit InfoLog(bool domainOn = false) : domainOn(domainOn) { previous = setSolverLogSink(this); }
    ~InfoLog() override { setSolverLogSink(previous); }
    InfoLog(const InfoLog&) = delete;
    InfoLog& operator=(const InfoLog&) = delete;
    bool isEnabled(int level) override { return level <= (domainOn ? levelDebug : levelInfo); }
    void write(int level, const char* function, int, const String& text) override
    {
        if (level <= levelInfo)
            lines.push_back(std::string(function) + "|" + utf8(text));
    }
    std::vector<std::string> lines;

private:
    bool domainOn;
    ISolverLogSink* previous;
};

} // namespace

// Update targets on one kept solver, as update-all makes them, against a fresh solver for each that plans
// in full (its domain's lines logged): the same result, steps, state with weights, statistics and info
// lines. A newer version that simply takes the installed one's place is a single step, from the kept
// solver's first plan on; a conflict, a dependent that pins the old version, a requirement that needs
// another update, a replaced package, two newer versions, a required name missing, or an installed package
// the state weighs otherwise than the part does (m, which n's requirement reports at 1/2 once m may go),
// each leaves the plan to the greedy plan and the search.
TEST(SolverTest, UpdateStepsAsAFreshSolver)
{
    World w;
    w.installed(L"lib", L"1.0").installed(L"m", L"1.0").installed(L"n", L"1.0", {L"m"});
    w.offer(L"m", L"2.0");
    for (const wchar_t* name : {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"k", L"p", L"s", L"t"})
        w.installed(name, L"1.0");
    w.installed(L"pin", L"1.0", {L"d (= 1.0)"});
    w.offer(L"a", L"2.0", {L"lib"}).offer(L"p", L"2.0", {L"a (>= 2.0)"}).offer(L"t", L"2.0", {L"a"});
    w.offer(L"b", L"2.0", {}, {L"c"})
        .offer(L"d", L"2.0")
        .offer(L"e", L"2.0", {L"f (>= 2.0)"})
        .offer(L"f", L"2.0");
    w.offer(L"g", L"2.0", {}, {}, {L"h"}).offer(L"k", L"2.0").offer(L"k", L"3.0").offer(L"s", L"2.0");
    w.offer(L"zz", L"1.0");
    w.installed(L"u", L"1.0").offer(L"u", L"2.0");
    struct Step
    {
        const wchar_t* target;
        std::vector<const wchar_t*> required;
        bool single;  // the kept solver's single step
        bool reweigh; // m weighs 1 in the state, 1/2 in the domain
    };
    const std::vector<Step> steps = {
        {L"u (> 1.0)", {}, true, false}, // the kept solver's first plan
        {L"k (> 1.0)", {}, false, false},      {L"m (> 1.0)", {}, false, true},
        {L"a (> 1.0)", {}, true, false},       {L"p (> 1.0)", {}, true, false},
        {L"b (> 1.0)", {}, false, false},      {L"d (> 1.0)", {}, false, false},
        {L"e (> 1.0)", {}, false, false},      {L"g (> 1.0)", {}, false, false},
        {L"s (> 1.0)", {L"zz"}, false, false}, {L"t (> 1.0)", {L"a", L"n"}, true, false},
    };
    Solver_t kept;
    Solver_t::Plan plan;
    plan.state = w.src.installedState();
    const PackageID_t m(String(L"m"), String(L"1.0"));
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const Step& step = steps[i];
        SCOPED_TRACE(utf8(String(step.target)));
        if (step.reweigh)
        {
            plan.state.erase(PackageIDRef_t(&m, 0.0));
            plan.state.insert(PackageIDRef_t(&w.src.local.find(m)->key, 1.0));
        }
        Solver_t fresh;
        Solver_t::Plan freshPlan = plan;
        const PackageReference_t target = PackageReference_t::parse(String(step.target));
        std::vector<std::string> results;
        std::vector<std::vector<std::string>> lines;
        for (auto [solver, p] : {std::pair{&kept, &plan}, std::pair{&fresh, &freshPlan}})
        {
            solver->getRequiredNames().clear();
            for (const wchar_t* name : step.required)
                solver->getRequiredNames().insert(String(name));
            InfoLog log(solver == &fresh);
            const bool ok =
                Solver_t::createInstallPlan(target, *solver, w.src, *p, Solver_t::Action::install);
            std::string r = std::to_string(ok) + " " + planText(*p) + " |";
            for (auto it = p->state.getFwIter(); it.hasItems();)
            {
                const PackageIDRef_t& member = it.getNext();
                r += " " + utf8(member.id->toString()) + "/" + std::to_string(member.weight);
            }
            const Solver_t::Stats& st = solver->getStats();
            r += " | " + std::to_string(st.generatedActions) + " " + std::to_string(st.processedActions) +
                 " " + std::to_string(st.processedStates) + " " + std::to_string(st.wideDomain) + " " +
                 std::to_string(st.searchedDomain) + " " + std::to_string(st.greedy);
            results.push_back(r);
            lines.push_back(log.lines);
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(lines[0], lines[1]);
        EXPECT_EQ(lines[0].size(), 2u);
        EXPECT_EQ(kept.getStats().updateStep, step.single);
        EXPECT_FALSE(fresh.getStats().updateStep);
    }
    EXPECT_EQ(planText(plan).substr(0, 16), "+u 2.0,+k 3.0,+m");
}

// Update-all asks for a newer version of every installed package: one that none offers is answered
// without an error, the plan untouched, and the same solver goes on to the next; the plain form raises.
TEST(SolverTest, TargetNoneOffersIsAnsweredWithoutRaising)
{
    World w;
    w.installed(L"a", L"1.0").installed(L"b", L"1.0").offer(L"b", L"2.0");
    Solver_t solver;
    Solver_t::Plan plan;
    plan.state = w.src.installedState();
    bool offered = true;
    EXPECT_FALSE(Solver_t::createInstallPlan(PackageReference_t::parse(String(L"a (> 1.0)")), solver, w.src,
                                             plan, Solver_t::Action::install, offered));
    EXPECT_FALSE(offered);
    EXPECT_EQ(planText(plan), "");
    EXPECT_EQ(plan.state.getCount(), 2u);
    EXPECT_TRUE(Solver_t::createInstallPlan(PackageReference_t::parse(String(L"b (> 1.0)")), solver, w.src,
                                            plan, Solver_t::Action::install, offered));
    EXPECT_TRUE(offered);
    EXPECT_EQ(planText(plan), "+b 2.0");
    EXPECT_THROW(Solver_t::createInstallPlan(PackageReference_t::parse(String(L"a (> 1.0)")), solver, w.src,
                                             plan, Solver_t::Action::install),
                 SolverPackageNotFoundException_t);
    EXPECT_EQ(planText(plan), "+b 2.0");
}

// A target that admits several versions: c 2.0 needs d, which d 3.0 (installed, b 3.0 needs d 2.0 or
// newer) refuses by a conflict. The best plan takes d down to 2.0 only; the first choices would take c's
// older version, which pins d 1.0 and so takes b down too. Both searches end with c 2.0, d 2.0, b 3.0.
TEST(SolverTest, RangedTargetGetsItsNewestVersion)
{
    World w;
    w.offer(L"b", L"3.0", {L"d (>= 2.0)"}).offer(L"b", L"2.0").offer(L"b", L"1.0", {L"d"});
    w.offer(L"c", L"2.0", {L"d"}).offer(L"c", L"1.0", {L"d (= 1.0)", L"d (>= 1.0)"});
    w.offer(L"d", L"3.0", {}, {L"c"}).offer(L"d", L"2.0").offer(L"d", L"1.0");
    w.installed(L"b", L"3.0", {L"d (>= 2.0)"}).installed(L"d", L"3.0", {}, {L"c"});
    for (bool plain : {true, false})
    {
        SCOPED_TRACE(plain ? "plain search" : "direct");
        const Outcome out = run(w, install, L"c (>= 1.0)", plain);
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.plan, "-b 3.0,-d 3.0,+d 2.0,+c 2.0,+b 3.0");
        EXPECT_EQ(out.state, "d 2.0,c 2.0,b 3.0");
    }
}

// Twenty packages, one chain with many independent requirements; deep in it a virtual name whose
// preferred implementation (littler, the higher version) needs the package that replaces it, so the first
// choice fails. The greedy plan passes over that choice on its next try and takes the other
// implementation at once; the plain search has to permute the independent installs.
TEST(SolverTest, GreedyPlanPassesOverAProviderThatFailed)
{
    World w;
    w.offer(L"r-cran-htmlwidgets", L"1.0", {L"r-cran-rmarkdown"});
    w.offer(L"r-cran-rmarkdown", L"1.0", {L"r-cran-knitr", L"r-cran-jquerylib", L"r-cran-shiny"});
    w.offer(L"r-cran-shiny", L"1.0",
            {L"r-cran-mime", L"r-cran-jsonlite", L"r-cran-r6", L"r-cran-sourcetools", L"r-cran-later",
             L"r-cran-promises", L"r-cran-rlang", L"r-cran-lifecycle", L"node-normalize.css",
             L"node-html5shiv"});
    for (const wchar_t* name : {L"r-cran-knitr", L"r-cran-jquerylib", L"r-cran-mime", L"r-cran-jsonlite",
                                L"r-cran-r6", L"r-cran-sourcetools", L"r-cran-later", L"r-cran-rlang",
                                L"r-cran-lifecycle", L"node-normalize.css", L"node-html5shiv"})
        w.offer(name, L"1.0");
    w.offer(L"r-cran-promises", L"1.0", {L"r-cran-rcpp"});
    w.offer(L"r-cran-rcpp", L"1.0", {L"V-littler"});
    w.offer(L"littler", L"1.0", {L"r-cran-littler"}, {}, {}, {L"V-littler (= 2.0)"});
    w.offer(L"r-cran-littler", L"1.0", {}, {}, {L"littler"}, {L"V-littler (= 1.0)"});
    SolverTestSource::createMetapackages(w.src.remote);
    for (const wchar_t* target : {L"r-cran-htmlwidgets", L"r-cran-rmarkdown"})
    {
        SCOPED_TRACE(utf8(String(target)));
        const Outcome out = run(w, install, target, false, 20000);
        EXPECT_EQ(out.error, "");
        EXPECT_TRUE(out.ok);
        EXPECT_TRUE(out.stats.greedy);
        EXPECT_LT(out.stats.processedStates, 100u);
        EXPECT_NE(out.plan.find("+r-cran-littler 1.0,+V-littler 1.0,+r-cran-rcpp 1.0,+r-cran-promises 1.0"),
                  std::string::npos);
        EXPECT_EQ(out.plan.find("+littler"), std::string::npos);
        EXPECT_EQ(out.plan.substr(0, 16), "+r-cran-knitr 1.");
    }
}

// The greedy plan is the best one: mid's newest version pins lib to its oldest, and the older mid costs
// more (it pins old to its oldest). Installed base 1.0 could go up to 2.0, but nothing the search can
// install asks for it. Sixteen independent requirements with two versions each let the search try
// subsets of them forever; its floor, counting base as installed and what each version of mid forces
// on the names it asks for, equals the plan's score, so it ends at once.
TEST(SolverTest, SearchEndsWhenNothingCanBeatTheGreedyPlan)
{
    World w;
    w.installed(L"base", L"1.0");
    w.offer(L"base", L"2.0");
    for (const wchar_t* version : {L"1.0", L"2.0", L"3.0", L"4.0", L"5.0"})
        w.offer(L"lib", version, {L"base"});
    for (const wchar_t* version : {L"1.0", L"2.0", L"3.0", L"4.0", L"5.0", L"6.0", L"7.0", L"8.0", L"9.0"})
        w.offer(L"old", version);
    w.offer(L"mid", L"1.0", {L"lib", L"old (= 1.0)"}).offer(L"mid", L"2.0", {L"lib (= 1.0)"});
    SolverTestSource::add(w.src.remote, L"t", L"1.0", {});
    addIndependentRequirements(w, 16, true);
    addTargetRequirement(w, L"mid");
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.stats.greedy);
    EXPECT_FALSE(out.stats.budgetHit);
    EXPECT_LT(out.stats.processedStates, 100u);
    EXPECT_NE(out.plan.find("+lib 1.0,+mid 2.0,+t 1.0"), std::string::npos) << out.plan;
    EXPECT_EQ(out.state.find("old"), std::string::npos) << out.state;
    EXPECT_NE(out.state.find("base 1.0"), std::string::npos) << out.state;
}

// c 1.0, installed, conflicts with every d; c 2.0 needs d 2.0, below the installed d 3.0. c 2.0 would take
// c 1.0's place in its own step, but d 2.0 has to come before it: c 1.0 leaves in a step of its own first,
// and t 2.0 goes in without taking an installed name away (t 1.0, which conflicts with c, would take c).
TEST(SolverTest, InstallTakesAnOlderVersionInTheWayOutFirst)
{
    World w;
    w.installed(L"c", L"1.0", {}, {L"d"}).installed(L"d", L"3.0");
    w.offer(L"c", L"2.0", {L"d (= 2.0)"})
        .offer(L"d", L"2.0")
        .offer(L"t", L"1.0", {}, {L"c"})
        .offer(L"t", L"2.0", {L"c (= 2.0)"});
    const Outcome out = run(w, install, L"t", false, 20000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan, "-d 3.0,-c 1.0,+d 2.0,+c 2.0,+t 2.0");
    EXPECT_EQ(out.removed, 0);
}
// Plans within the rule (a package's requirements are present before it) where the first look finds none
// or takes installed packages away, as an administrator meets them:
// - user needs virt, which p1 and p3 implement; p1 and p2 need each other: p3 comes, whatever the names;
// - dev pins lib 1.0 and must stay; dev 2.0 needs lib 2.0: an update of lib (or of cli, which needs the
//   new lib) takes dev 2.0 along instead of being refused before any search;
// - a and b need each other (they came one at a time); a pins perl 1.0, a 2.0 needs perl 2.0 and perl 2.0
//   base 2.0: an update of perl takes a 2.0 along instead of taking a and b away, with b required or not,
//   and both along where both pin perl;
// - every dev pins its lib exactly, a tool pins its dev exactly, a plugin the new lib breaks: each comes
//   in the version that fits (the plugin leaves before the lib it conflicts with and comes back).
// No plan takes an installed name away, and each plays step by step to the state it reports.
TEST(SolverTest, InstalledPackagesInTheWayAreUpdatedWithTheTarget)
{
    const auto implementers = [](const wchar_t* first, const wchar_t* second)
    {
        return [first, second](World& w)
        {
            w.offer(L"user", L"1.0", {L"virt"});
            w.offer(first, L"1.0", {second}, {}, {}, {L"virt"}).offer(second, L"1.0", {first});
            w.offer(L"p3", L"1.0", {}, {}, {}, {L"virt"});
            SolverTestSource::createMetapackages(w.src.remote);
        };
    };
    const auto pinnedLib = [](World& w)
    {
        w.installed(L"lib", L"1.0").offer(L"lib", L"2.0");
        w.installed(L"dev", L"1.0", {L"lib (<= 1.0)"}).offer(L"dev", L"2.0", {L"lib (>= 2.0)"});
        w.installed(L"cli", L"1.0", {L"lib"}).offer(L"cli", L"2.0", {L"lib (>= 2.0)"}).need(L"dev");
    };
    const auto pinnedPerl = [](World& w)
    {
        w.installed(L"base", L"1.0").offer(L"base", L"2.0");
        w.installed(L"perl", L"1.0", {L"base (<= 1.0)"}).offer(L"perl", L"2.0", {L"base (>= 2.0)"});
        w.installed(L"a", L"1.0", {L"b", L"perl (<= 1.0)"}).offer(L"a", L"2.0", {L"b", L"perl (>= 2.0)"});
        w.installed(L"b", L"1.0", {L"a"});
    };
    struct Case
    {
        const char* what;
        std::function<void(World&)> setup;
        const wchar_t* target;
        const char* plan;
        const char* state;
    };
    const Case cases[] = {
        {"p1 and p2 need each other", implementers(L"p1", L"p2"), L"user", "+p3 1.0,+virt ,+user 1.0",
         "virt ,user 1.0,p3 1.0"},
        {"z1 and z2 need each other", implementers(L"z1", L"z2"), L"user", "+p3 1.0,+virt ,+user 1.0",
         "virt ,user 1.0,p3 1.0"},
        {"lib pinned by dev", pinnedLib, L"lib (> 1.0)", "+lib 2.0,+dev 2.0", "lib 2.0,dev 2.0,cli 1.0"},
        {"cli needing the lib dev pins", pinnedLib, L"cli (> 1.0)", "+lib 2.0,+dev 2.0,+cli 2.0",
         "lib 2.0,dev 2.0,cli 2.0"},
        {"perl pinned by a", pinnedPerl, L"perl (> 1.0)", "+base 2.0,+perl 2.0,+a 2.0",
         "perl 2.0,base 2.0,b 1.0,a 2.0"},
        {"perl pinned by a, b required",
         [&](World& w)
         {
             pinnedPerl(w);
             w.need(L"b");
         },
         L"perl (> 1.0)", "+base 2.0,+perl 2.0,+a 2.0", "perl 2.0,base 2.0,b 1.0,a 2.0"},
        {"perl pinned by both a and b",
         [](World& w)
         {
             w.installed(L"base", L"1.0").offer(L"base", L"2.0");
             w.installed(L"perl", L"1.0", {L"base (<= 1.0)"}).offer(L"perl", L"2.0", {L"base (>= 2.0)"});
             w.installed(L"a", L"1.0", {L"b", L"perl (<= 1.0)"});
             w.offer(L"a", L"2.0", {L"b (>= 2.0)", L"perl (>= 2.0)"});
             w.installed(L"b", L"1.0", {L"a", L"perl (<= 1.0)"})
                 .offer(L"b", L"2.0", {L"a", L"perl (>= 2.0)"});
         },
         L"perl (> 1.0)", "+base 2.0,+perl 2.0,+b 2.0,+a 2.0", "perl 2.0,base 2.0,b 2.0,a 2.0"},
        {"every dev pins its lib exactly",
         [](World& w)
         {
             w.installed(L"lib", L"1.0").offer(L"lib", L"2.0").offer(L"lib", L"3.0");
             w.installed(L"dev", L"1.0", {L"lib (= 1.0)"}).offer(L"dev", L"2.0", {L"lib (= 2.0)"});
             w.offer(L"dev", L"3.0", {L"lib (= 3.0)"}).need(L"dev");
         },
         L"lib (> 1.0)", "+lib 3.0,+dev 3.0", "lib 3.0,dev 3.0"},
        {"the pin of a pin",
         [](World& w)
         {
             w.installed(L"lib", L"1.0").offer(L"lib", L"2.0");
             w.installed(L"dev", L"1.0", {L"lib (= 1.0)"}).offer(L"dev", L"2.0", {L"lib (= 2.0)"});
             w.installed(L"tool", L"1.0", {L"dev (= 1.0)"})
                 .offer(L"tool", L"2.0", {L"dev (= 2.0)"})
                 .need(L"tool");
         },
         L"lib (> 1.0)", "+lib 2.0,+dev 2.0,+tool 2.0", "tool 2.0,lib 2.0,dev 2.0"},
        {"a plugin the new lib breaks",
         [](World& w)
         {
             w.installed(L"lib", L"1.0").offer(L"lib", L"2.0", {}, {L"plugin (< 2.0)"});
             w.installed(L"plugin", L"1.0", {L"lib"})
                 .offer(L"plugin", L"2.0", {L"lib (>= 2.0)"})
                 .need(L"plugin");
         },
         L"lib (> 1.0)", "-plugin 1.0,+lib 2.0,+plugin 2.0", "plugin 2.0,lib 2.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World w;
        c.setup(w);
        const Outcome out = run(w, install, c.target, false);
        EXPECT_EQ(out.error, "");
        EXPECT_TRUE(out.ok);
        EXPECT_FALSE(out.stats.impossible);
        EXPECT_EQ(out.plan, c.plan);
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.removed, 0);
        EXPECT_TRUE(soundPlan(w, out));
    }
}
// t conflicts with the installed x 1.0 and needs sixteen independent packages: the first plan takes x
// away, and is made once more over a part that holds x's other versions. Each of those a hundred needs a
// chain of four hundred packages whose last conflicts with t: trying them spends the greedy plan's effort,
// and the search over the wider part gives up. The first plan stands.
TEST(SolverTest, APlanOverAWiderPartThatGivesUpLeavesTheFirstOne)
{
    World w;
    w.installed(L"x", L"1.0").offer(L"t", L"1.0", {}, {L"x (= 1.0)"});
    addIndependentRequirements(w, 16);
    for (int v = 2; v < 102; ++v)
        w.offer(L"x", (std::to_wstring(v) + L".0").c_str(), {L"c1"});
    for (int c = 1; c < 400; ++c)
        w.offer((L"c" + std::to_wstring(c)).c_str(), L"1.0", {(L"c" + std::to_wstring(c + 1)).c_str()});
    w.offer(L"c400", L"1.0", {}, {L"t"});
    const Outcome out = run(w, install, L"t", false, 2000);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.plan.substr(0, 17), "-x 1.0,+r100 1.0,");
    EXPECT_EQ(out.removed, 1);
}
