// Installer_t: the removal requests: uninstall of named packages, clean-up of what nothing installed on
// request needs, uninstall of everything installed on request. They only read the installed state.
#include <exception>

#include "framework/core/AutoArrayT.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/ProgressMonitor.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/ReportState_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// Uninstalls the plan's uninstall steps one by one as plan execution does: the uninstall script runs, a
// nonzero exit code stops the request with the package still recorded, otherwise the record goes and the
// state is saved. Other steps are never carried out; a package they name that is installed is dropped.
void uninstallSteps(Installer_t& installer, const Solver_t::Plan& plan)
{
    ProgressMonitor::Action action(static_cast<std::uint32_t>(plan.steps.getCount()));
    RepositoryL_t& local = installer.getLocal();
    for (const Solver_t::ActionItemSt_t& step : plan.steps)
    {
        action.nextStep();
        if (step.action == Solver_t::Action::uninstall)
        {
            action.setDescription(&progressUninstall, step.package.name.cStr());
            installer.uninstallPackage(step.package);
        }
        else if (const PackageMap_t::Pair* entry = local.packages.find(step.package))
        {
            // Copies: the entry goes with the removal.
            const PackageID_t id(entry->key);
            const PackageRecord_t record(entry->value);
            local.removePackage(record, id);
        }
    }
}

// The removal sequence shared by uninstall and clean-up. The administration tasks run after the uninstall
// scripts, so what those scripts add to the batch runs in this request.
void runRemovalPlan(Installer_t& installer, const Solver_t::Plan& plan, ProgressMonitor::Action* action)
{
    installer.dumpInstallProcedure(plan);
    installer.prepareReconfigure(plan);
    if (plan.steps.getCount() != 0)
        installer.resetAdminScript();
    if (action != nullptr)
        action->setPos(1);
    installer.runScripts(plan, ScriptKind::none, ScriptKind::preUninstall);
    if (action != nullptr)
        action->setPos(2);
    uninstallSteps(installer, plan);
    installer.runAdminScripts();
    installer.prepareReconfigure(plan);
    installer.runReconfigureScripts();
    installer.saveLocal();
}

void replaceNames(NameSet_t& target, const NameSet_t& source)
{
    target.clear();
    target.insertAll(source);
}

} // namespace

void Installer_t::uninstallPackages(Names names)
{
    static const char* const site = "TrmSetup::Installer_t::uninstallPackages";
    Solver_t solver;
    Solver_t::Plan plan;
    plan.state = local.rankUpdates(*this);
    NameSet_t kept = local.installedMarks();

    for (std::size_t i = 0; i < names.getCount(); ++i)
    {
        const ConstStringT<wchar_t> text = names.getData()[i];
        const PackageReference_t reference = PackageReference_t::parse(text);
        // A name that waits to come back is not wanted any more: its mark goes with the next save.
        if (!PackageNameIter(local.packages, reference.name).hasItems())
            local.pending.erase(reference.name);
        const std::size_t before = plan.steps.getCount();
        if (!Solver_t::createInstallPlan(reference, solver, *this, plan, Solver_t::Action::uninstall))
            throw packageCannotBeUninstalledException(CORVANE_LOC(site), String(text));
        for (std::size_t s = before; s < plan.steps.getCount(); ++s)
            if (plan.steps[s].action == Solver_t::Action::uninstall)
                kept.erase(plan.steps[s].package.name);
    }

    replaceNames(solver.getRequiredNames(), kept);
    try
    {
        Solver_t::createPlan(solver, *this, plan, nullptr, Solver_t::Action::uninstall);
    }
    catch (const std::exception& e)
    {
        LogObject log(CORVANE_LOC(site));
        log.warning("Exception during cleanUp: %1") << e.what();
    }

    ProgressMonitor::Action action(2);
    runRemovalPlan(*this, plan, &action);
}

void Installer_t::cleanup()
{
    Solver_t solver;
    replaceNames(solver.getRequiredNames(), local.installedMarks());
    Solver_t::Plan plan;
    plan.state = local.rankUpdates(*this);
    Solver_t::createPlan(solver, *this, plan, nullptr, Solver_t::Action::uninstall);
    runRemovalPlan(*this, plan, nullptr);
}

void Installer_t::uninstallAll()
{
    const NameSet_t manual(local.manualPkgs);
    AutoArrayT<ConstStringT<wchar_t>> names;
    for (NameSet_t::Iterator it = manual.getFwIter(); it.hasItems();)
        names.add(it.getNext().getConstStr());
    uninstallPackages(Names(names.getData(), names.getCount()));
}

} // namespace TrmSetup
