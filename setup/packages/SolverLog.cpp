/*
 * Renders the solver's records and passes them to one process-wide sink, which is the framework
 * log unless another is installed. Each line function first asks for a sink that admits its level
 * and returns when there is none, so a disabled level costs no formatting. The function names are
 * fixed strings: a record carries the name of a solver function, not of the function here that
 * writes it.
 */
#include "setup/packages/SolverLog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/CodeLocation.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/TextFormatBuffer.h"
#include "framework/platform/ILogOutput.h"
#include "framework/platform/LogObject.h"
#include "setup/packages/SolverIndex.h"
#include "setup/packages/SolverStates.h"

namespace TrmSetup
{

namespace
{

// Each record through a log context named after the solver's function.
class FrameworkLogSink : public ISolverLogSink
{
public:
    bool isEnabled(int level) override
    {
        // Looked up on each call, so a provider set later takes effect from the next record on.
        // Without a provider the default output decides.
        Corvane::ILogOutput::Getter getter = Corvane::getLogOutputProvider();
        Corvane::ILogOutput& output = getter ? getter() : Corvane::getDefaultLogOutput();
        return output.isEnabled(level, 1);
    }
    void write(int level, const char* function, int line, const Corvane::String& text) override
    {
        // The context is made from the caller's function and line, not from this method's own.
        Corvane::LogObject log(Corvane::CodeLocation{function, line, function});
        log.feed(level, "%1", 2) << text;
    }
};

FrameworkLogSink g_frameworkLogSink;
// Null stands for the framework sink. Only the pointer is kept, so an installed sink must outlive
// its use here.
ISolverLogSink* g_solverLogSink = nullptr;

using LineFormat = Corvane::TextFormatBuffer<wchar_t, Corvane::StdAlloc>;

// Null when the current sink refuses the level, which joins the choice of sink and the level check
// in one test for the callers.
ISolverLogSink* sinkFor(int level)
{
    ISolverLogSink& sink = getSolverLogSink();
    return sink.isEnabled(level) ? &sink : nullptr;
}

// The sink must not be null; callers have returned by then if sinkFor gave none.
void writeLine(ISolverLogSink* sink, int level, const char* function, int line, LineFormat& fmt)
{
    sink->write(level, function, line, Corvane::String(fmt.render()));
}

} // namespace

ISolverLogSink* setSolverLogSink(ISolverLogSink* sink)
{
    // Null when the framework log was in use, so handing the returned value back later restores
    // exactly the earlier setting.
    ISolverLogSink* previous = g_solverLogSink;
    g_solverLogSink = sink;
    return previous;
}

ISolverLogSink& getSolverLogSink()
{
    return g_solverLogSink ? *g_solverLogSink : g_frameworkLogSink;
}

void SolverLog::domainMember(const PackageIDRef_t& candidate, bool updated)
{
    static const char* const fn = "TrmSetup::Solver_t::extendDomainPkg";
    ISolverLogSink* sink = sinkFor(ISolverLogSink::levelDebug);
    if (!sink)
        return;
    LineFormat fmt;
    fmt.setPatternChar(updated ? "Updating package score: %1 (score: %2)"
                               : "Loading package: %1 (score: %2)");
    fmt.setArg(candidate.id->toString());
    fmt.setArgFloat(candidate.weight);
    writeLine(sink, ISolverLogSink::levelDebug, fn, __LINE__, fmt);
}

bool SolverLog::domainLogged()
{
    // The same test domainMember makes, so a caller can ask once before a whole run of members.
    return sinkFor(ISolverLogSink::levelDebug) != nullptr;
}

void SolverLog::searchStart(const PackageReference_t* target, SolverAction action)
{
    static const char* const fn = "TrmSetup::Solver_t::solveFast";
    ISolverLogSink* sink = sinkFor(ISolverLogSink::levelInfo);
    if (!sink)
        return;
    LineFormat fmt;
    if (target)
    {
        fmt.setPatternChar("Generating install plan for %1 (action: %2)");
        fmt.setArg(target->toString());
    }
    else
    {
        fmt.setPatternChar("Generating install plan for all packages (action: %1)");
    }
    // Arguments fill the pattern in order: the action becomes %2 after a target and %1 without
    // one.
    fmt.setArgChar(action == SolverAction::install ? "install" : "uninstall");
    writeLine(sink, ISolverLogSink::levelInfo, fn, __LINE__, fmt);
}

void SolverLog::newState(const SolverIndex& index, const SolverStates& states, std::int64_t scoreExponents)
{
    static const char* const fn = "TrmSetup::Solver_t::dumpState";
    ISolverLogSink* sink = sinkFor(ISolverLogSink::levelDebug);
    if (!sink)
        return;
    // The score is a sum of weight exponents: shown as the product of weights.
    LineFormat score;
    score.setPatternChar("%1");
    // An exponent sum of 3 shows as 0.125, and a negative sum of -2 as 4. The cap keeps a huge sum
    // within int; 2^-100000 is already 0 as a double, so the shown value does not change.
    score.setArgFloat(std::ldexp(1.0, -static_cast<int>(std::min<std::int64_t>(scoreExponents, 100000))));
    const Corvane::ConstStringT<wchar_t> scoreText = score.render();
    // The line is as long as the state: built in one buffer kept from line to line, so that a plan of
    // many states neither grows nor allocates a large block per line more than once.
    static thread_local std::wstring line;
    // One buffer per thread, so solvers on different threads do not mix their lines. assign
    // replaces the old text and keeps the capacity.
    line.assign(L"New state: ");
    bool first = true;
    for (std::uint32_t c = 0; c < index.size(); ++c)
    {
        if (!states.member(c))
            continue;
        const PackageID_t& id = *index.cand(c).id;
        if (!first)
            line += L',';
        // Set after the comma test, so commas stand between members and not before the first.
        first = false;
        line.append(id.name.getConstStr().getData(), id.name.getLength()).append(1, L' ');
        line.append(id.version.getConstStr().getData(), id.version.getLength());
    }
    line.append(L" - score: ").append(scoreText.getData(), scoreText.getLength());
    sink->write(ISolverLogSink::levelDebug, fn, __LINE__, Corvane::String(line.data(), line.size()));
}

void SolverLog::stats(const SolverStats& stats)
{
    static const char* const fn = "TrmSetup::Solver_t::dumpStats";
    ISolverLogSink* sink = sinkFor(ISolverLogSink::levelInfo);
    if (!sink)
        return;
    LineFormat fmt;
    fmt.setPatternChar("Solver stats - generated actions: %1, processed actions: %2, processed states: %3, "
                       "wide domain: %4, searched domain: %5");
    // The order of these calls must follow %1 to %5 in the pattern.
    fmt.setArgUInt64(stats.generatedActions);
    fmt.setArgUInt64(stats.processedActions);
    fmt.setArgUInt64(stats.processedStates);
    fmt.setArgUInt64(stats.wideDomain);
    fmt.setArgUInt64(stats.searchedDomain);
    writeLine(sink, ISolverLogSink::levelInfo, fn, __LINE__, fmt);
}

} // namespace TrmSetup
