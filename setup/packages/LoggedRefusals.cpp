/*
 * Logs the reason's message alone; the identity argument is not used.
 */
#include "setup/packages/LoggedRefusals.h"

namespace TrmSetup
{

void LoggedRefusals::recordRefused(const PackageID_t&, const Corvane::Exception& reason)
{
    log.error("%1") << reason.getMessage();
}

} // namespace TrmSetup
