// Dependency solver on seeded synthetic repositories: N = 1,000 / 10,000 / 100,000 packages with 1 to 10
// versions, 0 to 3 requirements (no relation, ">=" or "="), about 2% conflicts, 1% replaces and 1%
// implements; installed states of 50 and 500 packages. Times 20 install requests, update-all and clean-up
// per size, then the growth families (fan-out of independent requirements, independent installed
// packages) against the plain search, and the uninstall of one package of a bundle of 1,000 to 4,000
// with the clean-up after it. Run by hand under Wine; the size list can be given as arguments.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTimer.h"
#include "bench/SolverWorlds.h"
#include "framework/platform/StdLogOutput.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverLog.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"
#include "setup/packages/Solver_t.h"
#include "setup/packages/UpdatePasses.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace SolverWorlds;

namespace
{

double nowMs()
{
    return 1000.0 * BenchTimer::now();
}

double peakMb()
{
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

double workingMb()
{
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return static_cast<double>(pmc.WorkingSetSize) / (1024.0 * 1024.0);
}

struct Figures
{
    double ms = 0;
    double maxMs = 0;
    int ok = 0;
    int failed = 0;
    int errors = 0;
    std::uint64_t states = 0;
    std::uint64_t wide = 0;
    std::size_t steps = 0;
    // Digests of every plan step and reached state, and of every outcome (true, false, the error's text):
    // a change that keeps the plans keeps the first.
    std::uint64_t plans = 1469598103934665603ull;
    std::uint64_t outcomes = 1469598103934665603ull;
    // Update-all: the time and number of the targets whose search gave up at its budget.
    double gaveUpMs = 0;
    int gaveUp = 0;
    // Update-all: the tries of targets passed over before.
    int triedAgain = 0;
};

void mix(std::uint64_t& digest, std::uint64_t v)
{
    digest = (digest ^ v) * 1099511628211ull;
}

void mixText(std::uint64_t& digest, const String& text)
{
    for (std::size_t i = 0; i < text.getLength(); ++i)
        mix(digest, static_cast<std::uint64_t>(text.getData()[i]));
}

void mixPlan(Figures& f, const Solver_t::Plan& plan)
{
    for (std::size_t i = 0; i < plan.steps.getCount(); ++i)
    {
        mix(f.plans, static_cast<std::uint64_t>(plan.steps[i].action) + 1000);
        mixText(f.plans, plan.steps[i].package.toString());
    }
    for (auto it = plan.state.getFwIter(); it.hasItems();)
        mixText(f.plans, it.getNext().id->toString());
}

void outcome(Figures& f, bool ok)
{
    ok ? ++f.ok : ++f.failed;
    mix(f.outcomes, ok ? 1 : 2);
}

void outcome(Figures& f, const Exception& e)
{
    ++f.errors;
    mixText(f.outcomes, e.getMessage());
}

void solverFor(Solver_t& solver, bool plain, std::uint64_t budget)
{
    solver.setPlainSearch(plain);
    solver.setStateBudget(budget);
}

void account(Figures& f, const Solver_t& solver, double ms)
{
    f.ms += ms;
    f.maxMs = std::max(f.maxMs, ms);
    f.states += solver.getStats().processedStates;
    f.wide = std::max<std::uint64_t>(f.wide, solver.getStats().wideDomain);
}

Figures installRequests(Synthetic& s, int count, unsigned seed)
{
    Figures f;
    for (const PackageReference_t& target : installTargets(s, count, seed))
    {
        Solver_t solver;
        Solver_t::Plan plan;
        plan.state = s.src.installedState();
        const double t0 = nowMs();
        try
        {
            outcome(f, Solver_t::createInstallPlan(target, solver, s.src, plan, Solver_t::Action::install));
        }
        catch (const Exception& e)
        {
            outcome(f, e);
        }
        account(f, solver, nowMs() - t0);
        f.steps += plan.steps.getCount();
        mixPlan(f, plan);
    }
    return f;
}

Figures updateAll(Synthetic& s)
{
    Figures f;
    Solver_t solver;
    for (const auto& m : s.manual)
        solver.getRequiredNames().insert(String(m.c_str()));
    Solver_t::Plan plan;
    plan.state = s.src.installedState();
    const PackageIDRefSet_t start = plan.state;
    const double t0 = nowMs();
    // As the installer's update: the targets in the installed set's order, those passed over tried again.
    int tries = 0;
    const auto tryUpdate = [&](const PackageID_t& id)
    {
        ++tries;
        UpdatePasses::Outcome result = UpdatePasses::Outcome::done;
        const double t1 = nowMs();
        try
        {
            bool offered = true;
            const bool planned =
                Solver_t::createInstallPlan(PackageReference_t(id, PackageReference_t::relGreater), solver,
                                            s.src, plan, Solver_t::Action::install, offered);
            if (offered)
                outcome(f, planned);
            else
                mix(f.outcomes, 3);
            if (offered && !planned)
                result = UpdatePasses::Outcome::passedOver;
        }
        catch (const SolverPackageNotFoundException_t&)
        {
            mix(f.outcomes, 3);
        }
        catch (const SolverLimitException_t& e)
        {
            outcome(f, e);
            f.gaveUpMs += nowMs() - t1;
            ++f.gaveUp;
            result = UpdatePasses::Outcome::passedOver;
        }
        catch (const Exception& e)
        {
            outcome(f, e);
        }
        f.maxMs = std::max(f.maxMs, nowMs() - t1);
        f.states += solver.getStats().processedStates;
        return result;
    };
    std::vector<const PackageID_t*> targets;
    for (auto it = start.getFwIter(); it.hasItems();)
        targets.push_back(it.getNext().id);
    UpdatePasses::run(targets.size(), plan, [&](std::size_t target) { return tryUpdate(*targets[target]); });
    f.triedAgain = tries - static_cast<int>(targets.size());
    try
    {
        Solver_t::createPlan(solver, s.src, plan, nullptr, Solver_t::Action::uninstall);
    }
    catch (const Exception& e)
    {
        outcome(f, e);
    }
    f.ms = nowMs() - t0;
    f.wide = solver.getStats().wideDomain;
    f.steps = plan.steps.getCount();
    mixPlan(f, plan);
    return f;
}

Figures cleanup(Synthetic& s)
{
    Figures f;
    Solver_t solver;
    // Half of the names asked for: the other half and what only they need go.
    for (std::size_t m = 0; m < s.manual.size(); m += 2)
        solver.getRequiredNames().insert(String(s.manual[m].c_str()));
    Solver_t::Plan plan;
    plan.state = s.src.installedState();
    const double t0 = nowMs();
    try
    {
        outcome(f, Solver_t::createPlan(solver, s.src, plan, nullptr, Solver_t::Action::uninstall));
    }
    catch (const Exception& e)
    {
        outcome(f, e);
    }
    account(f, solver, nowMs() - t0);
    f.steps = plan.steps.getCount();
    mixPlan(f, plan);
    return f;
}

void print(const char* what, const Figures& f)
{
    std::printf(
        "  %-22s %9.1f ms (max %8.1f)  ok %3d  false %3d  errors %2d  steps %5zu  states %8llu  wide %7llu"
        "  plans %08llx  outcomes %08llx\n",
        what, f.ms, f.maxMs, f.ok, f.failed, f.errors, f.steps, static_cast<unsigned long long>(f.states),
        static_cast<unsigned long long>(f.wide), static_cast<unsigned long long>(f.plans & 0xFFFFFFFFull),
        static_cast<unsigned long long>(f.outcomes & 0xFFFFFFFFull));
}

// Target t with k independent requirements, nothing installed.
double fanOut(int k, bool plain, std::uint64_t& states, bool& gaveUp)
{
    SolverTestSource src;
    SolverTestSource::add(src.remote, L"t", L"1.0");
    PackageRecord_t& t = src.remote.find(PackageID_t(String(L"t"), String(L"1.0")))->value;
    for (int i = 0; i < k; ++i)
    {
        SolverTestSource::add(src.remote, nameOf(i).c_str(), L"1.0");
        t.depends.add(refOf(nameOf(i)));
    }
    Solver_t solver;
    solverFor(solver, plain, 2000000);
    Solver_t::Plan plan;
    const double t0 = nowMs();
    gaveUp = false;
    try
    {
        Solver_t::createInstallPlan(refOf(L"t"), solver, src, plan, Solver_t::Action::install);
    }
    catch (const SolverLimitException_t&)
    {
        gaveUp = true;
    }
    states = solver.getStats().processedStates;
    return nowMs() - t0;
}

// n independent installed packages, clean-up with none of them asked for.
double independent(int n, bool plain, std::uint64_t& states, bool& gaveUp)
{
    SolverTestSource src;
    PackageIDRefSet_t start;
    for (int i = 0; i < n; ++i)
        SolverTestSource::add(src.local, nameOf(i).c_str(), L"1.0");
    for (auto it = src.local.getFwIter(); it.hasItems();)
        start.insert(PackageIDRef_t(&it.getNext().key, 1.0));
    Solver_t solver;
    solverFor(solver, plain, 2000000);
    Solver_t::Plan plan;
    plan.state = start;
    const double t0 = nowMs();
    gaveUp = false;
    try
    {
        Solver_t::createPlan(solver, src, plan, nullptr, Solver_t::Action::uninstall);
    }
    catch (const SolverLimitException_t&)
    {
        gaveUp = true;
    }
    states = solver.getStats().processedStates;
    return nowMs() - t0;
}

// A bundle installed on request with the n packages it needs, then the uninstall of one of them as the
// installer plans it: that package (the bundle goes first), then the clean-up of what nothing needs now.
// The times of both plans; the clean-up's steps. With log, the solver's lines go through the framework's
// log at the installer's levels (every state of the clean-up is a line that lists it), formatted and not
// written.
void bundleUninstall(int n, bool log, double& uninstallMs, double& cleanupMs, std::size_t& steps)
{
    SolverTestSource src;
    PackageRecord_t& bundle = SolverTestSource::add(src.local, L"bundle", L"1.0");
    for (int i = 0; i < n; ++i)
    {
        SolverTestSource::add(src.local, nameOf(i).c_str(), L"1.0");
        bundle.depends.add(refOf(nameOf(i)));
    }
    ISolverLogSink* const previous = log ? setSolverLogSink(nullptr) : nullptr;
    Solver_t solver;
    Solver_t::Plan plan;
    plan.state = src.installedState();
    const double t0 = nowMs();
    Solver_t::createInstallPlan(refOf(nameOf(n / 2)), solver, src, plan, Solver_t::Action::uninstall);
    const double t1 = nowMs();
    const std::size_t first = plan.steps.getCount();
    Solver_t::createPlan(solver, src, plan, nullptr, Solver_t::Action::uninstall);
    uninstallMs = t1 - t0;
    cleanupMs = nowMs() - t1;
    steps = plan.steps.getCount() - first;
    if (log)
        setSolverLogSink(previous);
}

} // namespace

// The figures leave the log out: a sink that admits nothing.
class NoLog : public ISolverLogSink
{
public:
    bool isEnabled(int) override { return false; }
    void write(int, const char*, int, const String&) override {}
};

int wmain(int argc, wchar_t** argv)
{
    NoLog noLog;
    setSolverLogSink(&noLog);
    std::vector<int> sizes;
    if (!worldSizes(argc, argv, 1, sizes))
    {
        std::fprintf(stderr, "usage: bench_SolverBench [PACKAGES...] (each 1 to 10000000)\n");
        return 2;
    }
    for (int n : sizes)
    {
        for (int installedCount : {50, 500})
        {
            Synthetic s;
            const double g0 = nowMs();
            s.generate(n, 17u + static_cast<unsigned>(n));
            s.install(installedCount, 99u + static_cast<unsigned>(installedCount));
            std::printf("N = %d packages (%u versions), %zu installed (%zu asked for); generated in %.0f ms, "
                        "working set %.0f MB\n",
                        n, s.src.remote.getCount(), s.installed.size(), s.manual.size(), nowMs() - g0,
                        workingMb());
            print("20 install requests", installRequests(s, 20, 7u));
            const Figures update = updateAll(s);
            print("update-all", update);
            std::printf(
                "  %-22s %9.1f ms in %d targets whose search gave up, %d tries of targets passed over\n", "",
                update.gaveUpMs, update.gaveUp, update.triedAgain);
            print("clean-up", cleanup(s));
            std::printf("  peak working set %.0f MB\n", peakMb());
        }
    }

    // One line of a growth family: the direct search, and the plain one while it is run.
    const auto familyLine = [](const char* label, int size, bool runPlain, auto run)
    {
        std::uint64_t fs = 0;
        std::uint64_t ps = 0;
        bool fg = false;
        bool pg = false;
        const double f = run(size, false, fs, fg);
        const double p = runPlain ? run(size, true, ps, pg) : -1.0;
        std::printf("  %s = %3d  direct %8.2f ms %6llu states   plain %10.1f ms %8llu states%s\n", label,
                    size, f, static_cast<unsigned long long>(fs), p, static_cast<unsigned long long>(ps),
                    pg ? " (gave up)" : (p < 0 ? " (not run)" : ""));
    };
    std::printf(
        "\nFan-out: a target with k independent requirements (ms, states; plain search budget 2,000,000)\n");
    for (int k = 4; k <= 20; k += 2)
        familyLine("k", k, k <= 18, fanOut);
    std::printf("\nIndependent installed packages, clean-up of all of them (ms, states)\n");
    for (int n : {4, 8, 12, 16, 50, 100, 200, 500})
        familyLine("n", n, n <= 16, independent);
    std::printf("\nA bundle that needs n packages, uninstall of one of them, then the clean-up (ms)\n");
    StdLogOutput::getInstance().setEcho(false);
    for (int n : {1000, 2000, 4000})
    {
        for (bool log : {false, true})
        {
            double uninstallMs = 0;
            double cleanupMs = 0;
            std::size_t steps = 0;
            bundleUninstall(n, log, uninstallMs, cleanupMs, steps);
            std::printf("  n = %4d %-8s  uninstall %8.1f ms   clean-up %9.1f ms, %4zu removals\n", n,
                        log ? "with log" : "no log", uninstallMs, cleanupMs, steps);
        }
    }
    return 0;
}
