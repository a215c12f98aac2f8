/*
 * Formats the error text on demand from the exception's own copy of the reference.
 */
#include "setup/packages/SolverPackageNotFoundException_t.h"

#include "framework/core/ExceptionMsg.h"

namespace TrmSetup
{

void SolverPackageNotFoundException_t::message(Corvane::ExceptionMsg& msg) const
{
    msg.setPattern("Package '%1' not found") << m_reference.toString();
}

} // namespace TrmSetup
