// Installer_t: update of every installed package (with the scheduled ones and the update events) and
// reinstall of everything installed on request.
#include <exception>
#include <string>

#include "framework/core/InvalidParamException.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/ProgressMonitor.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/ReportState_t.h"
#include "setup/packages/MessageLine.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"

using namespace Corvane;

namespace TrmSetup
{

void Installer_t::planUpdatesOf(const PackageIDRefSet_t& installed, Solver_t& solver, Solver_t::Plan& plan,
                                const char* site)
{
    const auto noUpdates = [site](const PackageReference_t& reference)
    {
        LogObject log(CORVANE_LOC(site));
        log.info("No updates for package: %1") << reference.toString();
    };
    for (PackageIDRefSet_t::Iterator it = installed.getFwIter(); it.hasItems();)
    {
        const PackageReference_t newer(*it.getNext().id, PackageReference_t::relGreater);
        try
        {
            // Most packages have no newer version: that is an answer, not an error.
            bool offered = true;
            Solver_t::createInstallPlan(newer, solver, *this, plan, Solver_t::Action::install, offered);
            if (!offered)
                noUpdates(newer);
        }
        catch (const SolverPackageNotFoundException_t& e)
        {
            noUpdates(e.getReference());
        }
        catch (const SolverLimitException_t& e)
        {
            // The plan so far is unchanged: this package stays as it is. The reason (packages that need
            // each other) stays on the line.
            LogObject log(CORVANE_LOC(site));
            log.info("No plan for package: %1 (%2)") << newer.toString() << messageLine(e.getMessage());
        }
    }
}

void Installer_t::updatePackages()
{
    static const char* const site = "TrmSetup::Installer_t::updatePackages";
    Solver_t solver;
    // The M line's text must outlive the action.
    std::wstring count;
    ProgressMonitor::Action action(10);
    action.setPos(9);

    const PackageIDRefSet_t installed = local.rankUpdates(*this);
    NameSet_t& required = solver.getRequiredNames();
    required.clear();
    required.insertAll(local.manualPkgs);
    Solver_t::Plan plan;
    plan.state = installed;

    planUpdatesOf(installed, solver, plan, site);

    // A scheduled package that is not installed yet is installed on request: the drop-unneeded planning
    // below must keep it, and so must later clean-ups and updates.
    const NameSet_t scheduled(local.postponed);
    NameSet_t requested;
    for (NameSet_t::Iterator it = scheduled.getFwIter(); it.hasItems();)
    {
        const String& name = it.getNext();
        PackageReference_t reference;
        try
        {
            reference = PackageReference_t::parse(name);
        }
        catch (const InvalidParamException& e)
        {
            // --schedule stores any text; one that is no reference must not stop every later update.
            LogObject log(CORVANE_LOC(site));
            log.info("Invalid scheduled reference: %1 (%2)") << name << e.getMessage();
            continue;
        }
        const bool wasInstalled = PackageNameIter(local.packages, reference.name).hasItems();
        try
        {
            if (Solver_t::createInstallPlan(reference, solver, *this, plan, Solver_t::Action::install) &&
                !wasInstalled)
                requested.insert(reference.name);
        }
        catch (const SolverPackageNotFoundException_t& e)
        {
            LogObject log(CORVANE_LOC(site));
            log.info("Error to install scheduled: %1") << e.getReference().toString();
        }
        catch (const SolverLimitException_t& e)
        {
            LogObject log(CORVANE_LOC(site));
            log.info("No plan for package: %1 (%2)") << reference.toString() << messageLine(e.getMessage());
        }
    }
    required.insertAll(requested);

    try
    {
        Solver_t::createPlan(solver, *this, plan, nullptr, Solver_t::Action::uninstall);
    }
    catch (const std::exception& e)
    {
        LogObject log(CORVANE_LOC(site));
        log.warning("Exception during cleanup: %1") << e.what();
    }

    executePlan(plan, requested);
    local.manualPkgs.insertAll(requested);
    saveLocal();
    action.setPos(10);
    runUpdateEvent();
    count = std::to_wstring(plan.steps.getCount());
    action.setDescription(&progressUpdate, count.c_str());
}

void Installer_t::reinstall()
{
    static const char* const site = "TrmSetup::Installer_t::reinstall";
    const PackageIDRefSet_t installed = local.rankUpdates(*this);
    const NameSet_t manual(local.manualPkgs);
    Solver_t::Plan plan;
    plan.state = installed;
    {
        // Nothing requested: the plan removes every installed package.
        Solver_t solver;
        Solver_t::createPlan(solver, *this, plan, nullptr, Solver_t::Action::uninstall);
    }
    for (NameSet_t::Iterator it = manual.getFwIter(); it.hasItems();)
    {
        const String& name = it.getNext();
        const PackageReference_t reference = PackageReference_t::parse(name);
        Solver_t solver;
        if (!Solver_t::createInstallPlan(reference, solver, *this, plan, Solver_t::Action::install))
            throw cannotInstall(CORVANE_LOC(site), name, solver, *this, reference, plan.state);
    }
    reinstallMode = true;
    // Every package of the plan can be put back (checked before the first removal), and the marks of
    // those not back yet stay through the saves in between.
    executePlan(plan);
    local.manualPkgs = manual;
    reinstallMode = false;
}

} // namespace TrmSetup
