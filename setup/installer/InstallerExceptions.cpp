#include "setup/installer/InstallerExceptions.h"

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

} // namespace TrmSetup
