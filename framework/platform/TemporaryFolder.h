// The folder for the current account's temporary files, as the system names it: GetTempPath2W where the
// system has it (bound at run time; for SYSTEM it names a folder that only SYSTEM may use), else
// GetTempPathW (the folder of the TMP or TEMP variable).
#pragma once

#include "framework/core/String.h"

namespace Corvane
{

// The folder's full path ending in a backslash; empty when the system gives none (its last error tells why).
String temporaryFolder();

// The folder under which a run makes the folders whose programs it starts, ending in a backslash: for a run
// that is not elevated temporaryFolder(); for SYSTEM the same (the system's own where it has one); for
// another elevated run the Windows folder's "Temp", not the account's own, which the account's unelevated
// programs may change. Empty when the system gives none.
String runTemporaryFolder();

} // namespace Corvane
