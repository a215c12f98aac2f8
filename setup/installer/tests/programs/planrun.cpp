// Test driver of plan execution: builds an installer for a folder, plans and carries out a request.
//   planrun <folder> <source list> [--reinstall] <name | ~name>...   install the names, uninstall ~names
//   planrun <folder> --list                                           the installed packages, one per line
// The first line names the tools folder ("tools <path>"). An error prints "!<message>" on standard output and
// ends with -1, as trmsetup does. The log goes to standard error. The program carries UNZIP.EXE and
// RUNADMIN.EXE (the test launcher) as its tools.
#include <windows.h>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"
#include "framework/platform/App.h"
#include "framework/platform/CmdLineIterator.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/packages/MessageLine.h"
#include "setup/packages/Solver_t.h"

namespace
{

using namespace Corvane;
using namespace TrmSetup;

void out(const String& line)
{
    const StringCore<char> utf8 = String(line + L"\r\n").getUtf8();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.getData(), static_cast<DWORD>(utf8.getLength()), &written,
              nullptr);
}

class PlanRunApp : public App
{
public:
    std::int32_t start(CmdLineItems items) override
    {
        AutoArrayT<String> words;
        bool reinstall = false;
        for (CmdLineIterator it(items, 1); it.hasItems(); it.next())
        {
            const CmdLineItem item = it.peek();
            if (item.kind == CmdLineItem::longOption && String(item.text) == L"reinstall")
                reinstall = true;
            else if (item.kind == CmdLineItem::longOption && String(item.text) == L"list")
                words.add(String(L"--list"));
            else
                words.add(String(item.text));
        }
        try
        {
            if (words.getCount() < 2)
                throw ErrorMessageException(CORVANE_LOC("planrun"),
                                            String(L"usage: planrun <folder> <list> names"));
            const String folder = words[0];
            Installer_t installer(false, folder, getFileService().openStdFile(2));
            out(String(L"tools " + installer.getTools().getPath()));
            installer.lockLocal(folder);
            installer.loadLocal(folder);
            if (words[1] == L"--list")
            {
                for (PackageMap_t::Iterator p = installer.getLocal().packages.getFwIter(); p.hasItems();)
                    out(p.getNext().key.toString());
                return 0;
            }
            installer.setSourceListPath(words[1]);
            installer.loadSources();
            installer.ensureUninstallFolder();
            Solver_t solver;
            Solver_t::Plan plan;
            for (PackageMap_t::Iterator p = installer.getLocal().packages.getFwIter(); p.hasItems();)
                plan.state.insert(PackageIDRef_t{&p.getNext().key, 1.0});
            for (std::size_t i = 2; i < words.getCount(); ++i)
            {
                const bool uninstall = words[i].getLength() > 1 && words[i].getData()[0] == L'~';
                const String name =
                    uninstall ? String(words[i].getData() + 1, words[i].getLength() - 1) : words[i];
                if (!Solver_t::createInstallPlan(PackageReference_t::parse(name), solver, installer, plan,
                                                 uninstall ? Solver_t::Action::uninstall
                                                           : Solver_t::Action::install))
                    throw packageCannotBeInstalledException(CORVANE_LOC("planrun"), name);
            }
            for (const Solver_t::ActionItemSt_t& step : plan.steps)
                out(String((step.action == Solver_t::Action::install ? String(L"plan install ")
                                                                     : String(L"plan uninstall ")) +
                           step.package.toString()));
            installer.setReinstallMode(reinstall);
            installer.executePlan(plan);
            installer.saveLocal();
        }
        catch (const Exception& e)
        {
            out(String(L"!" + messageLine(e.getMessage())));
            return -1;
        }
        return 0;
    }
};

PlanRunApp theApp;

} // namespace
