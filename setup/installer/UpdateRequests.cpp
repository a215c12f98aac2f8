// Installer_t: update of every installed package (with the scheduled ones and the update events) and
// reinstall of everything installed on request.
#include <exception>
#include <string>
#include <vector>

#include "framework/core/InvalidParamException.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/ProgressMonitor.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/ReportState_t.h"
#include "setup/packages/MessageLine.h"
#include "setup/packages/SolverLimitException_t.h"
#include "setup/packages/SolverPackageNotFoundException_t.h"
#include "setup/packages/UpdatePasses.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// One try of an update target that names a package to install: planned (onPlanned runs), not offered by any
// source (onNotOffered runs), or passed over: no plan from the plan's present state (a give-up is logged).
template <class Planned, class NotOffered>
UpdatePasses::Outcome tryInstallTarget(const PackageReference_t& reference, Solver_t& solver,
                                       ISolverSource_t& source, Solver_t::Plan& plan, const char* site,
                                       Planned onPlanned, NotOffered onNotOffered)
{
    try
    {
        if (!Solver_t::createInstallPlan(reference, solver, source, plan, Solver_t::Action::install))
            return UpdatePasses::Outcome::passedOver;
        onPlanned();
    }
    catch (const SolverPackageNotFoundException_t& e)
    {
        onNotOffered(e);
    }
    catch (const SolverLimitException_t& e)
    {
        LogObject log(CORVANE_LOC(site));
        log.info("No plan for package: %1 (%2)") << reference.toString() << messageLine(e.getMessage());
        return UpdatePasses::Outcome::passedOver;
    }
    return UpdatePasses::Outcome::done;
}

} // namespace

void Installer_t::planUpdatesOf(const PackageIDRefSet_t& installed, Solver_t& solver, Solver_t::Plan& plan,
                                const char* site, const std::vector<FurtherTarget>& further)
{
    const auto noUpdates = [site](const PackageReference_t& reference)
    {
        LogObject log(CORVANE_LOC(site));
        log.info("No updates for package: %1") << reference.toString();
    };
    const auto tryUpdate = [&](const PackageID_t& id)
    {
        const PackageReference_t newer(id, PackageReference_t::relGreater);
        try
        {
            // Most packages have no newer version: that is an answer, not an error.
            bool offered = true;
            if (Solver_t::createInstallPlan(newer, solver, *this, plan, Solver_t::Action::install, offered))
                return UpdatePasses::Outcome::done;
            if (offered)
                return UpdatePasses::Outcome::passedOver;
            noUpdates(newer);
        }
        catch (const SolverPackageNotFoundException_t& e)
        {
            noUpdates(e.getReference());
        }
        catch (const SolverLimitException_t& e)
        {
            // The plan so far is unchanged: this package stays as it is for now. The reason (packages that
            // need each other) stays on the line.
            LogObject log(CORVANE_LOC(site));
            log.info("No plan for package: %1 (%2)") << newer.toString() << messageLine(e.getMessage());
            return UpdatePasses::Outcome::passedOver;
        }
        return UpdatePasses::Outcome::done;
    };
    // In the installed set's order, then the further targets; one that found no plan from the state it met
    // is tried again once a later target changed that state.
    std::vector<const PackageID_t*> targets;
    targets.reserve(installed.getCount());
    for (PackageIDRefSet_t::Iterator it = installed.getFwIter(); it.hasItems();)
        targets.push_back(it.getNext().id);
    UpdatePasses::run(targets.size() + further.size(), plan,
                      [&](std::size_t target) {
                          return target < targets.size() ? tryUpdate(*targets[target])
                                                         : further[target - targets.size()]();
                      });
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
    required.insertAll(local.installedMarks());
    Solver_t::Plan plan;
    plan.state = installed;

    // A scheduled package that is not installed yet is installed on request: the drop-unneeded planning
    // below must keep it, and so must later clean-ups and updates.
    NameSet_t requested;
    std::vector<FurtherTarget> further = scheduledTargets(solver, plan, requested);
    pendingMarkTargets(solver, plan, requested, further);
    planUpdatesOf(installed, solver, plan, site, further);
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

    try
    {
        executePlan(plan, requested);
    }
    catch (Exception& e)
    {
        // The marked packages that this plan or an earlier one took away: the line says what became of them.
        if (!local.pending.isEmpty())
            e.addContext(marksNotInstalled(CORVANE_LOC(site), local.pending));
        throw;
    }
    local.manualPkgs.insertAll(requested);
    saveLocal();
    if (!local.pending.isEmpty())
    {
        LogObject log(CORVANE_LOC(site));
        log.warning("%1") << marksNotInstalledText(local.pending);
    }
    action.setPos(10);
    runUpdateEvent();
    count = std::to_wstring(plan.steps.getCount());
    action.setDescription(&progressUpdate, count.c_str());
}

std::vector<Installer_t::FurtherTarget> Installer_t::scheduledTargets(Solver_t& solver, Solver_t::Plan& plan,
                                                                      NameSet_t& requested)
{
    static const char* const site = "TrmSetup::Installer_t::updatePackages";
    std::vector<FurtherTarget> targets;
    for (NameSet_t::Iterator it = local.postponed.getFwIter(); it.hasItems();)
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
        targets.emplace_back(
            [this, reference, wasInstalled, &solver, &plan, &requested]
            {
                return tryInstallTarget(
                    reference, solver, *this, plan, site,
                    [&]
                    {
                        if (!wasInstalled)
                            requested.insert(reference.name);
                    },
                    [](const SolverPackageNotFoundException_t& e)
                    {
                        LogObject log(CORVANE_LOC(site));
                        log.info("Error to install scheduled: %1") << e.getReference().toString();
                    });
            });
    }
    return targets;
}

void Installer_t::pendingMarkTargets(Solver_t& solver, Solver_t::Plan& plan, NameSet_t& requested,
                                     std::vector<FurtherTarget>& targets)
{
    static const char* const site = "TrmSetup::Installer_t::updatePackages";
    for (NameSet_t::Iterator it = local.pending.getFwIter(); it.hasItems();)
    {
        const String name = it.getNext();
        targets.emplace_back(
            [this, name, &solver, &plan, &requested]
            {
                return tryInstallTarget(
                    PackageReference_t(name, PackageReference_t::relGreaterEq, String()), solver, *this, plan,
                    site, [&] { requested.insert(name); },
                    [&](const SolverPackageNotFoundException_t&)
                    {
                        LogObject log(CORVANE_LOC(site));
                        log.info("No source offers the marked package %1; its mark stays") << name;
                    });
            });
    }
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
    NameSet_t planned;
    try
    {
        for (NameSet_t::Iterator it = manual.getFwIter(); it.hasItems();)
        {
            const String& name = it.getNext();
            const PackageReference_t reference = PackageReference_t::parse(name);
            // The marks planned before stay in the plan: a later one's plan may not take them away.
            Solver_t solver;
            solver.getRequiredNames().insertAll(planned);
            if (!Solver_t::createInstallPlan(reference, solver, *this, plan, Solver_t::Action::install))
                throw cannotInstall(CORVANE_LOC(site), name, solver, *this, reference, plan.state);
            if (holdsPackageNamed(plan.state, reference.name))
                planned.insert(reference.name);
        }
    }
    catch (Exception& e)
    {
        // Nothing was removed: the marks an earlier plan left waiting stay so, and the line says how to drop
        // them (this reinstall cannot finish while one of them cannot come back).
        if (!local.pending.isEmpty())
            e.addContext(marksNotInstalled(CORVANE_LOC(site), local.pending));
        throw;
    }
    reinstallMode = true;
    // Every package of the plan can be put back (checked before the first removal), and the marks of
    // those not back yet stay through the saves in between, and after a failure until they are back.
    try
    {
        executePlan(plan);
    }
    catch (Exception& e)
    {
        local.manualPkgs = manual;
        reinstallMode = false;
        String notBack;
        for (NameSet_t::Iterator it = manual.getFwIter(); it.hasItems();)
        {
            const String& name = it.getNext();
            if (!PackageNameIter(local.packages, name).hasItems())
                notBack = String(notBack + (notBack.isEmpty() ? L"'" : L", '") + name + L"'");
        }
        if (!notBack.isEmpty())
            e.addContext(reinstallNotFinishedException(CORVANE_LOC(site), notBack));
        throw;
    }
    local.manualPkgs = manual;
    reinstallMode = false;
}

} // namespace TrmSetup
