// Installer_t: installed packages that a plan's packages trigger run their reconfigure script once after
// the plan.
#include <exception>

#include "framework/platform/LogObject.h"
#include "setup/installer/Installer_t.h"

using namespace Corvane;

namespace TrmSetup
{

// Tests each installed package that has a reconfigure script against the triggers of the plan's
// steps; one match is enough. The results add up in the reconfigure set: runRemovalPlan calls this
// before and after the uninstall steps, and runReconfigureScripts then empties the set.
void Installer_t::prepareReconfigure(const Solver_t::Plan& plan)
{
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::prepareReconfigure"));
    for (PackageMap_t::Iterator it = local.packages.getFwIter(); it.hasItems();)
    {
        const PackageMap_t::Pair& installed = it.getNext();
        if (installed.value.script(ScriptKind::reconfigure).isEmpty())
            continue;
        const PackageID_t& target = installed.key;
        bool matched = false;
        for (std::size_t i = 0; i < plan.steps.getCount() && !matched; ++i)
        {
            const PackageRecord_t::RefList* triggers = nullptr;
            try
            {
                triggers = &local.getTriggers(plan.steps[i].package);
            }
            catch (const std::exception& e)
            {
                // A step whose triggers cannot be read is logged and passed over, so the remaining
                // steps can still match this target.
                log.warning("Exception: %1") << e.what();
                continue;
            }
            for (std::size_t r = 0; r < triggers->getCount() && !matched; ++r)
                matched = (*triggers)[r].match(target);
        }
        if (!matched)
            continue;
        log.info("Scheduled for reconfigure: %1") << target.toString();
        // Keyed by package name, so a target found again by a later call does not get a second
        // script run.
        reconfigure.replace(target.name, target);
    }
}

void Installer_t::runReconfigureScripts()
{
    for (ReconfigureSet::Iterator it = reconfigure.getFwIter(); it.hasItems();)
        runScript(it.getNext().value, ScriptKind::reconfigure);
    // Reached only when every script returned; an exception from runScript leaves the set filled.
    reconfigure.clear();
}

} // namespace TrmSetup
