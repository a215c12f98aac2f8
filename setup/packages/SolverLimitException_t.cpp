/*
 * Gives the abandoned search its message text, with the number of stored states filled in.
 */
#include "setup/packages/SolverLimitException_t.h"

#include "framework/core/ExceptionMsg.h"

namespace TrmSetup
{

void SolverLimitException_t::message(Corvane::ExceptionMsg& msg) const
{
    msg.setPattern("Dependency search gave up after %1 states without finding a plan") << m_states;
}

} // namespace TrmSetup
