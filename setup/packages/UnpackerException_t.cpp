/*
 * Builds the error text from the archive and exit code stored at the throw.
 */
#include "setup/packages/UnpackerException_t.h"

#include "framework/core/ExceptionMsg.h"

namespace TrmSetup
{

void UnpackerException_t::message(Corvane::ExceptionMsg& msg) const
{
    msg.setPattern("Cannot unpack package: '%1' - error: %2") << m_archive << m_exitCode;
}

} // namespace TrmSetup
