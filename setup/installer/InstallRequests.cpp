// Installer_t: install requests (the named packages with their dependencies and group members, optionally
// an update of everything installed on request) and the lookup of a package by reference text.
#include "framework/platform/ProgressMonitor.h"
#include "framework/platform/UrlCredentials.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/ReportState_t.h"

using namespace Corvane;

namespace TrmSetup
{

const PackageMap_t::Pair* Installer_t::findPackage(const Repository_t& repository, ConstStringT<wchar_t> text)
{
    const PackageReference_t reference = PackageReference_t::parse(text);
    for (PackageNameIter it(repository.packages, reference.name); it.hasItems();)
    {
        const PackageMap_t::Pair& entry = it.getNext();
        if (reference.match(entry.key))
            return &entry;
    }
    return nullptr;
}

void Installer_t::installPackages(Names names)
{
    static const char* const site = "TrmSetup::Installer_t::installPackages";
    Solver_t solver;
    const PackageIDRefSet_t installed = local.rankUpdates(*this);
    Solver_t::Plan plan;
    plan.state = installed;
    NameSet_t manual;

    for (std::size_t i = 0; i < names.getCount(); ++i)
    {
        const ConstStringT<wchar_t> text = names.getData()[i];
        PackageReference_t reference = PackageReference_t::parse(text);
        if (const PackageMap_t::Pair* entry = findPackage(remote, reference.name.getConstStr()))
        {
            // Printed with option p: a password in the source's URL stays out of it.
            const String extra = hideUrlCredentials(remote.getExtraLocation(entry->key));
            ProgressMonitor::Action action(1);
            action.setDescription(&progressExtra, extra.cStr());
            action.setPos(1);
            // A bare name asks for the newest version the sources offer, or a newer one.
            if (reference.version.isEmpty())
                reference.version = entry->key.version;
        }
        if (!Solver_t::createInstallPlan(reference, solver, *this, plan, Solver_t::Action::install))
            throw cannotInstall(CORVANE_LOC(site), String(text), solver, *this, reference, plan.state);
        manual.insert(reference.name);
        // A later name's plan may not take away the package an earlier one brings.
        if (holdsPackageNamed(plan.state, reference.name))
            solver.getRequiredNames().insert(reference.name);
    }

    // The members of a group count as installed on request.
    for (const Solver_t::ActionItemSt_t& step : plan.steps)
    {
        const PackageMap_t::Pair* entry = remote.packages.find(step.package);
        if (entry == nullptr || !entry->value.isGroup)
            continue;
        for (const PackageReference_t& member : entry->value.depends)
            manual.insert(member.name);
    }

    if (updateManual)
    {
        NameSet_t& required = solver.getRequiredNames();
        required.insertAll(local.installedMarks());
        planUpdatesOf(installed, solver, plan, site);
    }

    // Each name is marked with the record of its package (or at the first save, when it is installed
    // already), so a failure later in the plan keeps the marks of what it did install.
    for (NameSet_t::Iterator it = manual.getFwIter(); it.hasItems();)
    {
        const String& name = it.getNext();
        if (PackageNameIter(local.packages, name).hasItems())
            local.manualPkgs.insert(name);
    }
    executePlan(plan, manual);
    local.manualPkgs.insertAll(manual);
}

} // namespace TrmSetup
