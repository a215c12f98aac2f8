// The next-logon clean-up's registry value: the command that runs the copied removal tool in
// leftovers-only mode on an installation folder, and the value name derived from it. The registration
// itself is Installer_t::registerRunOnceCleanup.
#pragma once

#include "framework/core/String.h"

namespace TrmSetup
{

// toolPath " -c " folder, each path quoted as one command-line argument where needed.
Corvane::String makeRunOnceCommand(const Corvane::String& toolPath, const Corvane::String& folder);
// "TarmelInstall-uninstall:" and the lowercase hex MD5 of the command's UTF-16LE units.
Corvane::String makeRunOnceValueName(const Corvane::String& command);
// True when this run registers under the machine's RunOnce key (HKEY_LOCAL_MACHINE): an elevated or SYSTEM
// run, which the user's key would have run unelevated or never. False: the current user's key.
bool runOnceForMachine();

} // namespace TrmSetup
