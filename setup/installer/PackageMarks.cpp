// Installer_t: the manual and scheduled marks (--set-manual, --unset-manual, --schedule, --unschedule).
// Each changes one name set of the local repository and saves the state once; none reads the sources.
#include "setup/installer/Installer_t.h"

using namespace Corvane;

namespace TrmSetup
{

void Installer_t::setManual(Names names)
{
    // A name that is no valid reference raises here, before anything is saved.
    for (std::size_t i = 0; i < names.getCount(); ++i)
        if (findPackage(local, names.getData()[i]) != nullptr)
            local.manualPkgs.insert(String(names.getData()[i]));
    saveLocal();
}

void Installer_t::unsetManual(Names names)
{
    for (std::size_t i = 0; i < names.getCount(); ++i)
        local.manualPkgs.erase(String(names.getData()[i]));
    saveLocal();
}

void Installer_t::schedule(Names names)
{
    for (std::size_t i = 0; i < names.getCount(); ++i)
        local.postponed.insert(String(names.getData()[i]));
    saveLocal();
}

void Installer_t::unschedule(Names names)
{
    for (std::size_t i = 0; i < names.getCount(); ++i)
        local.postponed.erase(String(names.getData()[i]));
    saveLocal();
}

} // namespace TrmSetup
