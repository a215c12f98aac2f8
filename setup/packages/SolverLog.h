// Where the solver's log records go: one process-wide sink, none by default (records are then not even
// rendered). The framework log connects here by installing a sink that forwards each record.
#pragma once

#include "framework/core/String.h"

namespace TrmSetup {

class ISolverLogSink {
public:
    enum Level : int { levelInfo = 6, levelDebug = 7 }; // letters I and D

    // Whether a record of this level would be written; the solver renders nothing otherwise.
    virtual bool isEnabled(int level) = 0;
    // One record: its level, the qualified name of the logging function and the rendered text.
    virtual void write(int level, const char* function, const Corvane::String& text) = 0;

    virtual ~ISolverLogSink() = default;
};

// Installs the sink (null: no logging) and returns the one it replaces. The sink is not owned.
ISolverLogSink* setSolverLogSink(ISolverLogSink* sink);
ISolverLogSink* getSolverLogSink();

} // namespace TrmSetup
