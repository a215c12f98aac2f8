// SolverLimitException_t: the dependency search stored more states than its budget allows without finding
// any acceptable state; raised instead of searching on until memory runs out.
#pragma once

#include <cstdint>

#include "framework/core/ExceptionClone.h"

namespace TrmSetup
{

class SolverLimitException_t : public Corvane::Exception
{
public:
    SolverLimitException_t(const Corvane::CodeLocation& location, std::uint64_t states)
        : Corvane::Exception(location), m_states(states)
    {
    }
    SolverLimitException_t(const SolverLimitException_t&) = default;
    CORVANE_EXCEPTION_COPIES(SolverLimitException_t)

    // "Dependency search gave up after %1 states without finding a plan".
    void message(Corvane::ExceptionMsg& msg) const override;

private:
    std::uint64_t m_states;
};

} // namespace TrmSetup
