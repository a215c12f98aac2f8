// Where the solver's log records go: one process-wide sink. By default the framework log (levels I and D,
// in the context of the logging function); a test or a benchmark may install its own, or one that admits
// nothing (records are then not even rendered).
#pragma once

#include "framework/core/String.h"

namespace TrmSetup
{

class ISolverLogSink
{
public:
    enum Level : int
    {
        levelInfo = 6,
        levelDebug = 7
    }; // letters I and D

    // Whether a record of this level would be written; the solver renders nothing otherwise.
    virtual bool isEnabled(int level) = 0;
    // One record: its level, the qualified name of the logging function, the line and the rendered text.
    virtual void write(int level, const char* function, int line, const Corvane::String& text) = 0;

    virtual ~ISolverLogSink() = default;
};

// Installs the sink (null: the framework log again) and returns the one it replaces. Not owned.
ISolverLogSink* setSolverLogSink(ISolverLogSink* sink);
ISolverLogSink& getSolverLogSink();

} // namespace TrmSetup
