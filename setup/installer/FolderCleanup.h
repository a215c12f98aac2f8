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
// run, which the user's key would have run unelevated or never. It does so only with the removal tool in a
// folder out of ordinary users' reach (removalToolFolder), else under the current user's key with the copy
// in the user's temporary folder, as a run that is not elevated always does.
bool runOnceForMachine();

// The folder "TarmelInstall-cleanup" under base (the run's temporary folder: the system's for an elevated
// run) for the copy of the removal tool that the machine's key runs, made with an access list of its own
// when missing. Empty, with a warning naming the folder, when it cannot be made or when it or a parent may
// be changed by accounts other than the administrators (one of that name made by another account, say);
// empty without a warning for an empty base.
Corvane::String removalToolFolder(const Corvane::String& base);

} // namespace TrmSetup
