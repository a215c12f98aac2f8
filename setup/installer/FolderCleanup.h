// The clean-up of what stayed in use after the install-type commands: for an elevated or SYSTEM run, the
// leftovers registered with the system for removal at the next restart; otherwise (and where that fails) the
// next-logon registry value that runs the copied removal tool in leftovers-only mode on the installation
// folder, with the value name derived from its command. The registration itself is
// Installer_t::registerRunOnceCleanup.
#pragma once

#include "framework/core/String.h"

namespace TrmSetup
{

// toolPath " -c " folder, each path quoted as one command-line argument where needed.
Corvane::String makeRunOnceCommand(const Corvane::String& toolPath, const Corvane::String& folder);
// "TarmelInstall-uninstall:" and the lowercase hex MD5 of the command's UTF-16LE units.
Corvane::String makeRunOnceValueName(const Corvane::String& command);

// Registers what a leftovers-only run on folder would remove (InUseRemover's leftoversBelow), files before
// their folders, for removal at the next restart (MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT: only the
// administrators may, and no program runs for it). Each below the folder's final path, so that it names the
// same entry at the restart, whatever drive letter or link the folder was reached by; one the system holds
// for removal already is not added again. False, with a warning, when one cannot be registered (those
// registered before stay) or the folder lies on a network share, which the system cannot reach then.
bool registerLeftoversForRestart(const Corvane::String& folder);

// Removes from the machine's RunOnce key the next-logon clean-ups that earlier versions registered there for
// elevated runs: values named after the digest of their command (makeRunOnceValueName), which ran a copy of
// the removal tool from a temporary folder with administrative rights, where another account may put a
// program of its own in its place. Other values stay. Each removal is logged. Nothing for a run that is not
// elevated.
void removeOlderMachineCleanups();

} // namespace TrmSetup
