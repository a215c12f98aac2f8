// This solver on the benchmark's worlds, written out for a comparison with a reference solver: each world
// as the reference's test cases (the packages, the installed state, the same install requests,
// update-all, clean-up and uninstalls, removals and downgrades allowed), and this solver's answers with
// their times (one fresh solve in this process each). The worlds are the synthetic ones of the given
// sizes and those that bench/solver_compare.py prepared in FOLDER\NAME\packages.txt (bench/debian_world.py
// describes the form); the script runs the reference on the cases and compares.
// usage: bench_SolverCompareBench.exe FOLDER [SIZES...] [--read NAME...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchTimer.h"
#include "bench/SolverWorlds.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"
#include "setup/packages/Solver_t.h"
#include "setup/packages/UpdatePasses.h"
#include "setup/packages/tests/SolverQuietLog.h"

using namespace Corvane;
using namespace TrmSetup;
using namespace SolverWorlds;

namespace
{

// Repetitions of update-all and clean-up in the reference's cases (each case is led by one request that
// warms the reference up). The reference reads its time in whole milliseconds: the synthetic worlds'
// solves, of about one, are asked often enough for the mean of their readings to be finer than a tenth.
// Rounds of each of this solver's answers (the best time is kept).
constexpr int repeats = 5;
constexpr int syntheticRepeats = 50;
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

// What update-all's targets ended in: plans refused before a search, searches that found none and
// searches that gave up (a target passed over and planned on a later try counts each time); and the
// installed names the plan of its targets takes away (before the clean-up).
struct UpdateCounts
{
    unsigned refused = 0;
    unsigned notPlanned = 0;
    unsigned gaveUp = 0;
    unsigned removed = 0;
};

// The update of every installed package as the installer plans it: targets passed over are tried again
// after a plan. A search that gives up passes its target over; other errors are answers of their own.
void updateInstalled(Solver_t& solver, SolverTestSource& src, Solver_t::Plan& plan,
                     const PackageIDRefSet_t& installed, UpdateCounts& counts)
{
    const auto tryUpdate = [&](const PackageID_t& id)
    {
        try
        {
            bool offered = true;
            if (Solver_t::createInstallPlan(PackageReference_t(id, PackageReference_t::relGreater), solver,
                                            src, plan, Solver_t::Action::install, offered) ||
                !offered)
                return UpdatePasses::Outcome::done;
            ++(solver.getStats().impossible ? counts.refused : counts.notPlanned);
        }
        catch (const SolverLimitException_t&)
        {
            ++counts.gaveUp;
        }
        catch (const Exception&)
        {
            return UpdatePasses::Outcome::done;
        }
        return UpdatePasses::Outcome::passedOver;
    };
    std::vector<const PackageID_t*> targets;
    for (auto it = installed.getFwIter(); it.hasItems();)
        targets.push_back(it.getNext().id);
    UpdatePasses::run(targets.size(), plan, [&](std::size_t target) { return tryUpdate(*targets[target]); });
}

// One world's requests: the names update-all keeps, those the clean-up keeps, the install targets and the
// names uninstalled (each followed by the clean-up, keeping the names asked for that stay).
struct Case
{
    SolverTestSource& src;
    std::vector<std::wstring> manual;
    std::vector<std::wstring> kept;
    std::vector<PackageReference_t> targets;
    std::vector<std::wstring> uninstalls;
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

// Runs one request on a fresh plan: "ok", "false", "refused" (false before a search: the target cannot
// come), "gaveup" or "error".
template <class Request> std::string run(Request request, const Solver_t& solver)
{
    try
    {
        return request() ? "ok" : solver.getStats().impossible ? "refused" : "false";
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

std::string job(const std::string& what, const std::wstring& name)
{
    return "job " + what + " name " + narrow(String(name.c_str())) + "\n";
}

// The case's clean-up: the names kept, and every installed package erased where nothing needs it.
std::string cleanupJobs(const Case& c, const std::vector<std::wstring>& kept)
{
    std::string text;
    for (const auto& m : kept)
        text += job("install", m);
    for (auto it = c.src.local.getFwIter(); it.hasItems();)
        text += "job erase name " + narrow(it.getNext().key.name) + " [weak]\n";
    return text;
}

// The names asked for that stay when name goes with what needs it (the installed packages whose
// requirement nothing left meets, repeatedly).
std::vector<std::wstring> keptAfter(const Case& c, const std::wstring& name)
{
    std::map<std::wstring, const PackageID_t*> left;
    for (auto it = c.src.local.getFwIter(); it.hasItems();)
    {
        const PackageID_t& id = it.getNext().key;
        left[std::wstring(id.name.cStr())] = &id;
    }
    left.erase(name);
    for (bool more = true; more;)
    {
        more = false;
        for (auto it = left.begin(); it != left.end();)
        {
            const PackageRecord_t::RefList& deps = c.src.local.find(*it->second)->value.depends;
            bool met = true;
            for (std::size_t d = 0; d < deps.getCount() && met; ++d)
            {
                auto found = left.find(std::wstring(deps[d].name.cStr()));
                met = found != left.end() && deps[d].match(*found->second);
            }
            it = met ? std::next(it) : left.erase(it);
            more = more || !met;
        }
    }
    std::vector<std::wstring> kept;
    for (const auto& m : c.manual)
        if (left.count(m))
            kept.push_back(m);
    return kept;
}

void writeWorld(const Case& c, const std::wstring& folder, int repetitions)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string repos =
        repoText("system", c.src.local) + repoText("available", c.src.remote) + "system x86_64 rpm system\n";
    std::string text = repos;
    for (std::size_t q = 0; q <= c.targets.size(); ++q)
        text += jobHead(q == 0) + "job install name " + depText(c.targets[q == 0 ? 0 : q - 1]) + "\n";
    TextFile(folder + L"\\install.t").put(text);

    text = repos;
    for (int r = 0; r <= repetitions; ++r)
    {
        text += jobHead(r == 0) + "job update all packages\n";
        for (const auto& m : c.manual)
            text += job("install", m);
    }
    TextFile(folder + L"\\update.t").put(text);
    text = repos;
    for (int r = 0; r <= repetitions; ++r)
        text += jobHead(r == 0) + cleanupJobs(c, c.kept);
    TextFile(folder + L"\\cleanup.t").put(text);
    if (c.uninstalls.empty())
        return;
    text = repos;
    for (std::size_t q = 0; q <= c.uninstalls.size(); ++q)
    {
        const std::wstring& name = c.uninstalls[q == 0 ? 0 : q - 1];
        text += jobHead(q == 0) + job("erase", name) + cleanupJobs(c, keptAfter(c, name));
    }
    TextFile(folder + L"\\uninstall.t").put(text);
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
        outcome = run([&] { return request(solver, plan); }, solver);
        best = std::min(best, 1000.0 * (BenchTimer::now() - t0));
    }
    return answer(what, best, outcome, plan.state);
}

void answerWorld(const Case& c, const std::wstring& folder)
{
    TextFile out(folder + L"\\ours.txt");
    const PackageIDRefSet_t installed = c.src.installedState();
    out.put("installed" + stateText(installed) + "\n");
    for (std::size_t q = 0; q < c.targets.size(); ++q)
    {
        out.put(timed("install" + std::to_string(q),
                      [&](Solver_t& solver, Solver_t::Plan& plan)
                      {
                          plan.state = installed;
                          return Solver_t::createInstallPlan(c.targets[q], solver, c.src, plan,
                                                             Solver_t::Action::install);
                      }));
    }
    // Update-all's outcome carries its targets' counts: "ok;refused=R;false=F;gaveup=G;removed=N".
    UpdateCounts counts;
    std::string update =
        timed("update",
              [&](Solver_t& solver, Solver_t::Plan& plan)
              {
                  for (const auto& m : c.manual)
                      solver.getRequiredNames().insert(String(m.c_str()));
                  plan.state = installed;
                  counts = UpdateCounts{};
                  updateInstalled(solver, c.src, plan, installed, counts);
                  for (auto it = installed.getFwIter(); it.hasItems();)
                  {
                      const Corvane::String& name = it.getNext().id->name;
                      auto at = plan.state.seek(name);
                      counts.removed += at.hasItems() && at.getNext().id->name == name ? 0 : 1;
                  }
                  return Solver_t::createPlan(solver, c.src, plan, nullptr, Solver_t::Action::uninstall);
              });
    const std::size_t outcomeEnd = update.find_first_of(" \n", update.find(' ', update.find(' ') + 1) + 1);
    update.insert(outcomeEnd, ";refused=" + std::to_string(counts.refused) +
                                  ";false=" + std::to_string(counts.notPlanned) +
                                  ";gaveup=" + std::to_string(counts.gaveUp) +
                                  ";removed=" + std::to_string(counts.removed));
    out.put(update);
    out.put(timed("cleanup",
                  [&](Solver_t& solver, Solver_t::Plan& plan)
                  {
                      for (const auto& m : c.kept)
                          solver.getRequiredNames().insert(String(m.c_str()));
                      plan.state = installed;
                      return Solver_t::createPlan(solver, c.src, plan, nullptr, Solver_t::Action::uninstall);
                  }));
    // An uninstall as the installer plans it: the name, then the clean-up keeping the names asked for
    // whose packages the first plan left.
    for (std::size_t q = 0; q < c.uninstalls.size(); ++q)
    {
        out.put(timed("uninstall" + std::to_string(q),
                      [&](Solver_t& solver, Solver_t::Plan& plan)
                      {
                          plan.state = installed;
                          if (!Solver_t::createInstallPlan(refOf(c.uninstalls[q]), solver, c.src, plan,
                                                           Solver_t::Action::uninstall))
                              return false;
                          std::vector<std::wstring> kept = c.manual;
                          for (std::size_t i = 0; i < plan.steps.getCount(); ++i)
                              if (plan.steps[i].action == Solver_t::Action::uninstall)
                                  kept.erase(std::remove(kept.begin(), kept.end(),
                                                         std::wstring(plan.steps[i].package.name.cStr())),
                                             kept.end());
                          for (const auto& m : kept)
                              solver.getRequiredNames().insert(String(m.c_str()));
                          return Solver_t::createPlan(solver, c.src, plan, nullptr,
                                                      Solver_t::Action::uninstall);
                      }));
    }
}

// A world that bench/solver_compare.py prepared: "P name version" with its "D", "C" and "R" references,
// "I name version" installed, "M" names asked for, "K" names the clean-up keeps, "T" install targets and
// "U" uninstalls, one a line.
bool readWorld(const std::wstring& path, SolverTestSource& src, Case& c)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    char line[4096];
    PackageRecord_t* record = nullptr;
    while (std::fgets(line, sizeof line, file))
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.size() < 3)
            continue;
        const std::wstring rest(text.begin() + 2, text.end());
        const std::size_t blank = rest.find(L' ');
        switch (text[0])
        {
        case 'P':
            record = &SolverTestSource::add(src.remote, rest.substr(0, blank).c_str(),
                                            rest.substr(blank + 1).c_str());
            break;
        case 'D':
            record->depends.add(refOf(rest));
            break;
        case 'C':
            record->conflicts.add(refOf(rest));
            break;
        case 'R':
            record->replaces.add(refOf(rest));
            break;
        case 'I':
        {
            const std::wstring name = rest.substr(0, blank);
            const std::wstring version = rest.substr(blank + 1);
            SolverTestSource::add(src.local, name.c_str(), version.c_str()) =
                src.remote.find(PackageID_t(String(name.c_str()), String(version.c_str())))->value;
            break;
        }
        case 'M':
            c.manual.push_back(rest);
            break;
        case 'K':
            c.kept.push_back(rest);
            break;
        case 'T':
            c.targets.push_back(refOf(rest));
            break;
        case 'U':
            c.uninstalls.push_back(rest);
            break;
        default:
            break;
        }
    }
    std::fclose(file);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int last = argc;
    for (int a = 2; a < argc; ++a)
        if (std::wcscmp(argv[a], L"--read") == 0)
            last = a;
    std::vector<int> sizes;
    if (argc < 2 || !worldSizes(last, argv, 2, sizes))
    {
        std::fwprintf(stderr, L"usage: bench_SolverCompareBench FOLDER [SIZES...] (each 1 to 10000000) "
                              L"[--read NAME...]\n");
        return 2;
    }
    if (last < argc && last == 2)
        sizes.clear();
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
            Case c{s.src, s.manual, {}, installTargets(s, 20, 7u), {}};
            for (std::size_t m = 0; m < s.manual.size(); m += 2)
                c.kept.push_back(s.manual[m]);
            writeWorld(c, world, syntheticRepeats);
            answerWorld(c, world);
            std::printf("%d %zu\n", n, s.installed.size());
            std::fflush(stdout);
        }
    }
    for (int a = last + 1; a < argc; ++a)
    {
        const std::wstring world = folder + L"\\" + argv[a];
        SolverTestSource src;
        Case c{src, {}, {}, {}, {}};
        if (!readWorld(world + L"\\packages.txt", src, c))
        {
            std::fwprintf(stderr, L"cannot read %ls\\packages.txt\n", world.c_str());
            return 2;
        }
        writeWorld(c, world, repeats);
        answerWorld(c, world);
        std::printf("%ls\n", argv[a]);
        std::fflush(stdout);
    }
    return 0;
}
