/*
 * Logs the solver's working state and its counters straight from its own members. Both methods
 * look for a sink that admits their level before building any text, and return without one.
 */
#include "setup/packages/Solver_t.h"

#include "setup/packages/SolverDetail.h"
#include "setup/packages/SolverLog.h"

namespace TrmSetup
{

using Corvane::CodeLocation;
using Corvane::String;
using namespace solverDetail;

void Solver_t::dumpWork(std::int64_t score)
{
    ISolverLogSink* sink = logSinkFor(ISolverLogSink::levelDebug);
    if (!sink)
        return;
    static const char* const fn = "TrmSetup::Solver_t::dumpState";
    String members;
    bool first = true;
    for (std::size_t c = 0; c < m_cands.size(); ++c)
    {
        // m_member runs parallel to m_cands and needs an entry for each candidate.
        if (!m_member[c])
            continue;
        // The first member replaces the empty string, later ones follow a comma. The text is
        // copied for each member added, so the cost grows quickly with large states.
        members = first ? m_cands[c].id->toString() : String(members + L"," + m_cands[c].id->toString());
        first = false;
    }
    LineFormat fmt;
    fmt.setPatternChar("New state: %1 - score: %2");
    fmt.setArg(members);
    fmt.setArgFloat(scoreWeight(score));
    writeLine(sink, ISolverLogSink::levelDebug, fn, __LINE__, fmt);
}

void Solver_t::dumpStats()
{
    ISolverLogSink* sink = logSinkFor(ISolverLogSink::levelInfo);
    if (!sink)
        return;
    static const char* const fn = "TrmSetup::Solver_t::dumpStats";
    LineFormat fmt;
    fmt.setPatternChar("Solver stats - generated actions: %1, processed actions: %2, processed states: %3, "
                       "wide domain: %4, searched domain: %5");
    // These follow the pattern's order, %1 to %5.
    fmt.setArgUInt64(m_stats.generatedActions);
    fmt.setArgUInt64(m_stats.processedActions);
    fmt.setArgUInt64(m_stats.processedStates);
    fmt.setArgUInt64(m_stats.wideDomain);
    fmt.setArgUInt64(m_stats.searchedDomain);
    writeLine(sink, ISolverLogSink::levelInfo, fn, __LINE__, fmt);
}

} // namespace TrmSetup
