// Folder paths as the installer and the remover take them: the full path of a relative folder, and the
// roots (drive, share, empty path) that are never removed.
#pragma once

#include "framework/core/String.h"

namespace TrmSetup
{

// "", "C:", "C:\", "\", "\\server\share": folders the installer never removes.
bool isRootFolder(const Corvane::String& folder);

// A relative folder as a full path (an empty one and URLs stay as they are).
Corvane::String makeAbsoluteFolder(const Corvane::String& folder);

} // namespace TrmSetup
