// The folder for the current account's temporary files, as the system names it: GetTempPath2W where the
// system has it (bound at run time; for SYSTEM it names a folder that only SYSTEM may use), else
// GetTempPathW (the folder of the TMP or TEMP variable).
#pragma once

#include "framework/core/String.h"

namespace Corvane
{

// The folder's full path ending in a backslash; empty when the system gives none (its last error tells why).
String temporaryFolder();

} // namespace Corvane
