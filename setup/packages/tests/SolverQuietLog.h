// A solver log sink that admits nothing, installed for the lifetime of the object (the one it replaced
// comes back after it).
#pragma once

#include "setup/packages/SolverLog.h"

namespace TrmSetup
{

class SolverQuietLog : public ISolverLogSink
{
public:
    SolverQuietLog() : m_previous(setSolverLogSink(this)) {}
    ~SolverQuietLog() override { setSolverLogSink(m_previous); }
    SolverQuietLog(const SolverQuietLog&) = delete;
    SolverQuietLog& operator=(const SolverQuietLog&) = delete;
    bool isEnabled(int) override { return false; }
    void write(int, const char*, int, const Corvane::String&) override {}

private:
    ISolverLogSink* m_previous;
};

} // namespace TrmSetup
