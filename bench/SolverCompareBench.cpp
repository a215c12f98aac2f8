// This solver on the benchmark's worlds, written out for a comparison with a reference solver: each world
// as the reference's test cases (the packages, the installed state, the same 20 install requests,
// update-all and clean-up, removals and downgrades allowed), and this solver's answers with their times
// (one fresh solve in this process each). bench/solver_compare.py runs the reference on the cases and
// compares. usage: bench_SolverCompareBench.exe FOLDER [SIZES...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/BenchTimer.h"
#include "bench/SolverWorlds.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"
#include "setup/packages/Solver_t.h"
#include "setup/packages/tests/SolverQuietLog.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace SolverWorlds;

namespace
{

// Repetitions of update-all and clean-up in the reference's cases, each case led by one request that
// warms the reference up, and rounds of each of this solver's answers (the best time is kept).
constexpr int repeats = 5;
constexpr int rounds = 3;

std::string narrow(const String& text)
{
    StringCore<char> n = text.getUtf8();
    return std::string(n.getData() ? n.getData() : "", n.getLength());
}

class TextFile
{
public:
    explicit TextFile(const std::wstring& path) : m_file(_wfopen(path.c_str(), L"wb"))
    {
        if (!m_file)
        {
            std::fwprintf(stderr, L"cannot write %ls\n", path.c_str());
            std::exit(2);
        }
    }
    ~TextFile() { std::fclose(m_file); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), m_file); }

private:
    FILE* m_file;
};

// A reference in the reference's dependency syntax: "name", or "name OP version".
std::string depText(const PackageReference_t& ref)
{
    static const char* const ops[] = {"<", "<=", "=", ">", ">=", "!="};
    std::string text = narrow(ref.name);
    if (ref.version.getLength() != 0)
        text += std::string(" ") + ops[ref.relation] + " " + narrow(ref.version);
    return text;
}

std::string repoText(const char* name, PackageMap_t& packages)
{
    std::string text = std::string("repo ") + name + " 0 testtags <inline>\n";
    for (auto it = packages.getFwIter(); it.hasItems();)
    {
        auto& pair = it.getNext();
        text += "#>=Pkg: " + narrow(pair.key.name) + " " + narrow(pair.key.version) + " 1 noarch\n";
        const auto lines = [&text](const char* tag, const PackageRecord_t::RefList& refs)
        {
            for (std::size_t i = 0; i < refs.getCount(); ++i)
                text += std::string("#>=") + tag + ": " + depText(refs[i]) + "\n";
        };
        lines("Req", pair.value.depends);
        lines("Con", pair.value.conflicts);
        lines("Obs", pair.value.replaces);
    }
    return text;
}

std::string jobHead(bool first)
{
    return std::string(first ? "" : "nextjob\n") + "solverflags allowuninstall allowdowngrade\n";
}

std::string stateText(const PackageIDRefSet_t& state)
{
    std::string text;
    for (auto it = state.getFwIter(); it.hasItems();)
    {
        const PackageID_t& id = *it.getNext().id;
        text += " " + narrow(id.name) + "=" + narrow(id.version);
    }
    return text;
}

// One answer: what it is, the time, the outcome and the state it leads to.
std::string answer(const std::string& what, double ms, const std::string& outcome,
                   const PackageIDRefSet_t& state)
{
    char head[128];
    std::snprintf(head, sizeof head, "%s %.3f %s", what.c_str(), ms, outcome.c_str());
    return head + stateText(state) + "\n";
}

// Runs one request on a fresh plan: "ok", "false", "gaveup" or "error".
template <class Request> std::string run(Request request)
{
    try
    {
        return request() ? "ok" : "false";
    }
    catch (const SolverLimitException_t&)
    {
        return "gaveup";
    }
    catch (const Exception&)
    {
        return "error";
    }
}

void writeWorld(Synthetic& s, const std::wstring& folder)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string repos =
        repoText("system", s.src.local) + repoText("available", s.src.remote) + "system x86_64 rpm system\n";
    TextFile(folder + L"\\load.t").put(repos);
    std::string text = repos;
    const std::vector<PackageReference_t> targets = installTargets(s, 20, 7u);
    for (std::size_t q = 0; q <= targets.size(); ++q)
        text += jobHead(q == 0) + "job install name " + depText(targets[q == 0 ? 0 : q - 1]) + "\n";
    TextFile(folder + L"\\install.t").put(text);

    // Update-all keeps the names asked for; clean-up keeps half of them and drops what nothing needs.
    text = repos;
    for (int r = 0; r <= repeats; ++r)
    {
        text += jobHead(r == 0) + "job update all packages\n";
        for (const auto& m : s.manual)
            text += "job install name " + narrow(String(m.c_str())) + "\n";
    }
    TextFile(folder + L"\\update.t").put(text);
    text = repos;
    for (int r = 0; r <= repeats; ++r)
    {
        text += jobHead(r == 0);
        for (std::size_t m = 0; m < s.manual.size(); m += 2)
            text += "job install name " + narrow(String(s.manual[m].c_str())) + "\n";
        for (auto it = s.src.local.getFwIter(); it.hasItems();)
            text += "job erase name " + narrow(it.getNext().key.name) + " [weak]\n";
    }
    TextFile(folder + L"\\cleanup.t").put(text);
}

// The best time of a few rounds of one request, each on a fresh solver and plan; the answer of the last.
template <class Request> std::string timed(const std::string& what, Request request)
{
    double best = 1e30;
    std::string outcome;
    Solver_t::Plan plan;
    for (int r = 0; r < rounds; ++r)
    {
        Solver_t solver;
        plan = Solver_t::Plan();
        const double t0 = BenchTimer::now();
        outcome = run([&] { return request(solver, plan); });
        best = std::min(best, 1000.0 * (BenchTimer::now() - t0));
    }
    return answer(what, best, outcome, plan.state);
}

void answerWorld(Synthetic& s, const std::wstring& folder)
{
    TextFile out(folder + L"\\ours.txt");
    const PackageIDRefSet_t installed = s.src.installedState();
    out.put("installed" + stateText(installed) + "\n");
    const std::vector<PackageReference_t> targets = installTargets(s, 20, 7u);
    for (std::size_t q = 0; q < targets.size(); ++q)
    {
        out.put(timed("install" + std::to_string(q),
                      [&](Solver_t& solver, Solver_t::Plan& plan)
                      {
                          plan.state = installed;
                          return Solver_t::createInstallPlan(targets[q], solver, s.src, plan,
                                                             Solver_t::Action::install);
                      }));
    }
    out.put(timed("update",
                  [&](Solver_t& solver, Solver_t::Plan& plan)
                  {
                      for (const auto& m : s.manual)
                          solver.getRequiredNames().insert(String(m.c_str()));
                      plan.state = installed;
                      for (auto it = installed.getFwIter(); it.hasItems();)
                      {
                          const PackageReference_t newer(*it.getNext().id, PackageReference_t::relGreater);
                          try
                          {
                              Solver_t::createInstallPlan(newer, solver, s.src, plan,
                                                          Solver_t::Action::install);
                          }
                          catch (const Exception&)
                          {
                          }
                      }
                      return Solver_t::createPlan(solver, s.src, plan, nullptr, Solver_t::Action::uninstall);
                  }));
    out.put(timed("cleanup",
                  [&](Solver_t& solver, Solver_t::Plan& plan)
                  {
                      for (std::size_t m = 0; m < s.manual.size(); m += 2)
                          solver.getRequiredNames().insert(String(s.manual[m].c_str()));
                      plan.state = installed;
                      return Solver_t::createPlan(solver, s.src, plan, nullptr, Solver_t::Action::uninstall);
                  }));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<int> sizes;
    if (argc < 2 || !worldSizes(argc, argv, 2, sizes))
    {
        std::fwprintf(stderr, L"usage: bench_SolverCompareBench FOLDER [SIZES...] (each 1 to 10000000)\n");
        return 2;
    }
    SolverQuietLog quiet;
    const std::wstring folder = argv[1];
    for (int n : sizes)
    {
        for (int installedCount : {50, 500})
        {
            Synthetic s;
            s.generate(n, 17u + static_cast<unsigned>(n));
            s.install(installedCount, 99u + static_cast<unsigned>(installedCount));
            const std::wstring world =
                folder + L"\\w" + std::to_wstring(n) + L"_" + std::to_wstring(s.installed.size());
            writeWorld(s, world);
            answerWorld(s, world);
            std::printf("%d %zu\n", n, s.installed.size());
            std::fflush(stdout);
        }
    }
    return 0;
}
