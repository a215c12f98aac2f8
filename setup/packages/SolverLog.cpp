#include "setup/packages/SolverLog.h"

#include "framework/core/CodeLocation.h"
#include "framework/platform/ILogOutput.h"
#include "framework/platform/LogObject.h"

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
        Corvane::ILogOutput::Getter getter = Corvane::getLogOutputProvider();
        Corvane::ILogOutput& output = getter ? getter() : Corvane::getDefaultLogOutput();
        return output.isEnabled(level, 1);
    }
    void write(int level, const char* function, int line, const Corvane::String& text) override
    {
        Corvane::LogObject log(Corvane::CodeLocation{function, line, function});
        log.feed(level, "%1", 2) << text;
    }
};

FrameworkLogSink g_frameworkLogSink;
ISolverLogSink* g_solverLogSink = nullptr;

} // namespace

ISolverLogSink* setSolverLogSink(ISolverLogSink* sink)
{
    ISolverLogSink* previous = g_solverLogSink;
    g_solverLogSink = sink;
    return previous;
}

ISolverLogSink& getSolverLogSink()
{
    return g_solverLogSink ? *g_solverLogSink : g_frameworkLogSink;
}

} // namespace TrmSetup
