#include "setup/packages/SolverLog.h"

namespace TrmSetup {

namespace {
ISolverLogSink* g_solverLogSink = nullptr;
}

ISolverLogSink* setSolverLogSink(ISolverLogSink* sink)
{
    ISolverLogSink* previous = g_solverLogSink;
    g_solverLogSink = sink;
    return previous;
}

ISolverLogSink* getSolverLogSink()
{
    return g_solverLogSink;
}

} // namespace TrmSetup
