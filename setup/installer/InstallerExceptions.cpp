#include "setup/installer/InstallerExceptions.h"

#include "framework/core/ErrorMessageException.h"
#include "setup/packages/SolverCycle.h"

namespace TrmSetup
{

const char* const packageCannotBeInstalledText =
    "Cannot install package '%1' - there is no way how to solve dependencies";
const char* const packageCannotBeUninstalledText =
    "Cannot uninstall package '%1' - there is no way how to solve dependencies";
const char* const scriptErrorCodeText = "Cannot install package '%3' script '%2' has exited with code %1";
const char* const failedToInstallPackageText = "Cannot install package '%1'";
const char* const adminTasksErrorText = "Failed to execute administration tasks - error code '%1'";
const char* const downloadSizeMismatchText = "Package size mismatch (probably not downloaded complete): %1";
const char* const downloadIntegrityMismatchText =
    "Package integrity mismatch (probably has been changed): %1";

packageCannotBeInstalledException cannotInstall(const Corvane::CodeLocation& site,
                                                const Corvane::String& text, Solver_t& solver,
                                                ISolverSource_t& source, const PackageReference_t& target,
                                                const PackageIDRefSet_t& state)
{
    packageCannotBeInstalledException error(site, text);
    const std::vector<const PackageID_t*> cycle = solver.needEachOther(target, source, state);
    if (!cycle.empty())
        Corvane::ErrorMessageException(site, SolverCycle::text(cycle)).appendAsReasonTo(error);
    return error;
}

} // namespace TrmSetup
