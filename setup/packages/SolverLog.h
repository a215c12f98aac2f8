// Where the solver's log records go, and its lines. One process-wide sink: by default the framework log
// (levels I and D, in the context of the logging function); a test or a benchmark may install its own, or
// one that admits nothing (records are then not even rendered).
#pragma once

#include <cstdint>

#include "framework/core/String.h"
#include "setup/packages/PackageIDRef_t.h"
#include "setup/packages/PackageReference_t.h"
#include "setup/packages/SolverAction.h"
#include "setup/packages/SolverStats.h"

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

class SolverIndex;
class SolverStates;

// The solver's lines, each in the log context of the solver function that writes it.
namespace SolverLog
{

// "Loading package: %1 (score: %2)", or "Updating package score: ..." for a lowered weight.
void domainMember(const PackageIDRef_t& candidate, bool updated);
// Whether domainMember's lines would be written.
bool domainLogged();
// "Generating install plan for %1 (action: %2)", or "... for all packages ..." without a target.
void searchStart(const PackageReference_t* target, SolverAction action);
// "New state: %1 - score: %2": the working copy's members in set order.
void newState(const SolverIndex& index, const SolverStates& states, std::int64_t scoreExponents);
// "Solver stats - generated actions: %1, ...".
void stats(const SolverStats& stats);

} // namespace SolverLog

} // namespace TrmSetup
