/*
 * Holds the message patterns that the header's error types are built on, and composes the two
 * errors that need more than one fixed text. One reports marked packages that are not installed,
 * with wording that depends on how many there are. The other reports a failed install and attaches
 * the dependency cycle as its reason when the solver finds one. Both are returned, not thrown, so
 * the caller decides whether to throw them or add them as context.
 */
#include "setup/installer/InstallerExceptions.h"

#include "framework/core/ErrorMessageException.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/TextFormatBuffer.h"
#include "framework/platform/ProcessContext.h"
#include "setup/packages/SolverCycle.h"

using namespace Corvane;

namespace TrmSetup
{

// The header's extern declarations give these constants external linkage; without them a const at
// namespace scope would be local to this file. The error types take the variables as template
// arguments, so each type is tied to its variable, not to the wording.
const char* const packageCannotBeInstalledText =
    "Cannot install package '%1' - there is no way how to solve dependencies";
const char* const packageCannotBeUninstalledText =
    "Cannot uninstall package '%1' - there is no way how to solve dependencies";
// The placeholders count from the last argument: ("a 1.0", "setup.bat", 3) gives package 'a 1.0',
// script 'setup.bat', code 3.
const char* const scriptErrorCodeText = "Cannot install package '%3' script '%2' has exited with code %1";
const char* const failedToInstallPackageText = "Cannot install package '%1'";
const char* const adminTasksErrorText = "Failed to execute administration tasks - error code '%1'";
const char* const downloadSizeMismatchText = "Package size mismatch (probably not downloaded complete): %1";
const char* const downloadIntegrityMismatchText =
    "Package integrity mismatch (probably has been changed): %1";
const char* const packagesNotOfferedText =
    "No source offers %1, which the plan installs; nothing was changed";
const char* const folderTooLongForScriptsText =
    "Cannot install into '%1': package scripts cannot work in it, as it is longer than the system allows "
    "for a working folder (258 characters) and has no short form that fits";
const char* const folderNameExpandedText =
    "Cannot install into '%1': package scripts cannot be given the folder safely, as the command "
    "interpreter expands the percent sign in its name";
const char* const interruptedByText = "Interrupted by %1";
const char* const reinstallNotFinishedText =
    "The reinstall did not finish: run trmsetup -r again to bring back %1";

String marksNotInstalledText(const NameSet_t& names)
{
    String quoted;
    ProcessContext::Buffer argument;
    for (NameSet_t::Iterator it = names.getFwIter(); it.hasItems();)
    {
        const String& name = it.getNext();
        // Names a and b give 'a', 'b': the separator is added only once something is there.
        quoted = String(quoted + (quoted.isEmpty() ? L"'" : L", '") + name + L"'");
        // Cleared for each name, so after the loop it holds the last one alone, which is the right
        // one only for a set of one.
        argument.clear();
        appendCommandLineArg(argument, name.getConstStr(), false);
    }
    TextFormatBuffer<wchar_t, StdAlloc> format;
    if (names.getCount() == 1)
    {
        format.setPattern(
            L"The marked package %1 is not installed: trmsetup -u brings it back once it can be "
            L"installed, trmsetup --unset-manual %2 or trmsetup -x %2 drops its mark");
        // Arguments fill the placeholders in call order: the quoted name is %1, the command-line
        // form %2, used twice.
        format.setArg(quoted);
        format.setArg(String(argument));
    }
    else
    {
        // No single command fits several names, so <name> stays literal. An empty set would also
        // land here, with an empty list.
        format.setPattern(L"The marked packages %1 are not installed: trmsetup -u brings them back once they "
                          L"can be installed, trmsetup --unset-manual <name> or trmsetup -x <name> drops a "
                          L"mark");
        format.setArg(quoted);
    }
    return String(format.render());
}

ErrorMessageException marksNotInstalled(const CodeLocation& site, const NameSet_t& names)
{
    return ErrorMessageException(site, marksNotInstalledText(names));
}

packageCannotBeInstalledException cannotInstall(const Corvane::CodeLocation& site,
                                                const Corvane::String& text, Solver_t& solver,
                                                ISolverSource_t& source, const PackageReference_t& target,
                                                const PackageIDRefSet_t& state)
{
    packageCannotBeInstalledException error(site, text);
    // Asked with the same target and state the failed plan had; an empty result leaves the error
    // without a reason.
    const std::vector<const PackageID_t*> cycle = solver.needEachOther(target, source, state);
    if (!cycle.empty())
        Corvane::ErrorMessageException(site, SolverCycle::text(cycle)).appendAsReasonTo(error);
    return error;
}

} // namespace TrmSetup
