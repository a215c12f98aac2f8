// Installer_t: the stored package scripts (run from the uninstall folder) and the environment of every
// child the installer starts.
#include <windows.h>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/NumberConversion.h"
#include "framework/platform/AppBase.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Process.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/OwnFiles.h"
#include "setup/installer/PlanSupport.h"
#include "setup/installer/ReportState_t.h"
#include "setup/packages/PackageCheck.h"
#include "setup/packages/PathSeparator.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

struct ScriptKindInfo
{
    const char* word;
    const char* const* code;
};

ScriptKindInfo kindInfo(ScriptKind kind)
{
    switch (kind)
    {
    case ScriptKind::install:
        return {"install", &progressInstall};
    case ScriptKind::uninstall:
        return {"uninstall", &progressUninstall};
    case ScriptKind::postInstall:
        return {"post-install", &progressPostInstall};
    case ScriptKind::preUninstall:
        return {"pre-uninstall", &progressPreUninstall};
    case ScriptKind::reconfigure:
        return {"reconfigure", &progressInstall};
    case ScriptKind::none:
        break;
    }
    return {"", &progressWait};
}

// Hex digits of a String from its first character on (readHexNumber's text iterator).
class TextIter
{
public:
    explicit TextIter(const String& value) : text(value.getData()), left(value.getLength()) {}
    [[nodiscard]] bool hasItems() const { return left != 0; }
    [[nodiscard]] wchar_t peek() const { return *text; }
    wchar_t getNext()
    {
        --left;
        return *text++;
    }

private:
    const wchar_t* text;
    std::size_t left;
};

// The uninstall folder under a form of the installation folder, built as the local repository's own.
String uninstallFolderIn(const String& folder)
{
    return String(appendPathSeparator(folder) + uninstallFolderName);
}

} // namespace

String installerProgramPath()
{
    try
    {
        const ConstStringT<wchar_t> path = AppBase::getCurrentApp().getProgramPath();
        if (path.getLength() != 0)
            return String(path);
    }
    catch (const Exception&)
    {
        // No application runs (a test driver): the module's own file name serves.
    }
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]));
    return String(buffer, n);
}

void Installer_t::runScripts(const Solver_t::Plan& plan, ScriptKind installKind, ScriptKind uninstallKind)
{
    ProgressMonitor::Action action(static_cast<std::uint32_t>(plan.steps.getCount()));
    for (std::size_t i = 0; i < plan.steps.getCount(); ++i)
    {
        const Solver_t::ActionItemSt_t& item = plan.steps[i];
        action.nextStep();
        ScriptKind kind;
        if (item.action == Solver_t::Action::install)
            kind = installKind;
        else if (item.action == Solver_t::Action::uninstall)
            kind = uninstallKind;
        else
            continue;
        action.setDescription(kindInfo(kind).code, item.package.name.cStr());
        runScript(item.package, kind);
    }
}

std::int32_t Installer_t::runScript(const PackageID_t& id, ScriptKind kind)
{
    if (kind == ScriptKind::none)
        return 0;
    const PackageMap_t::Pair* entry = local.packages.find(id);
    if (entry == nullptr)
        return 0;
    // Keep the texts past a change of the map.
    const String script(entry->value.script(kind));
    if (script.isEmpty())
        return 0;
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::runScript"));
    log.info("--------------- %1: %2 -----------------------") << kindInfo(kind).word << id.name;
    // The copy in the uninstall folder is started by its full path; a name that is no plain file name
    // would reach outside that folder.
    if (!isPlainPathComponent(script.getConstStr()))
        throw ErrorMessageException(
            CORVANE_LOC("TrmSetup::Installer_t::runScript"),
            String(String(L"Script name is not a plain file name: '") + script + L"'"));
    // A folder too long for a working folder: its short form, where the system has one that fits, for the
    // working folder, the argument and the script's own path alike.
    const String folder = getScriptFolder();
    Process child(String(appendPathSeparator(uninstallFolderIn(folder)) + script));
    buildScriptEnvironment(child);
    child.arg(folder);
    child.setCurrentDir(folder);
    child.setStdOutErr(childOutput);
    child.setBreakaway();
    const String cmdLine = child.getCmdLine();
    child.start();
    child.wait();
    const std::int32_t code = static_cast<std::int32_t>(child.getExitCode());
    if (code != 0)
        log.error("Execution script of the package '%1' returned exit code: '%2' - cmdline: %3")
            << id.toString() << code << cmdLine;
    return code;
}

void Installer_t::buildScriptEnvironment(Process& process)
{
    Process::Environment env = Process::getEnv();
    const String toolsFolder = tools.getPath();
    if (Process::Environment::Pair* path = env.find(String(L"PATH")))
        path->value = String(toolsFolder + L';' + path->value);
    else
        env.insert(String(L"PATH"), String(toolsFolder + L';'));

    const String program = installerProgramPath();
    const auto set = [&env](const wchar_t* name, const String& value)
    {
        const String key(name);
        env.erase(key);
        env.insert(key, value);
    };
    // The folder in the form the child's argument and working folder have.
    const String folder = getScriptFolder();
    const String schUpdate(appendPathSeparator(uninstallFolderIn(folder)) + L"schupdate");
    set(L"installdir", folder);
    set(L"INSTALLMODE", String(reinstallMode ? L"reinstall" : L"normal"));
    set(L"rm", String(String(L"\"") + program + L"\" --rm "));
    set(L"nextupdate", String(String(L"\"") + program + L"\" --appendLine \"" + schUpdate + L'"'));
    process.setEnv(env);
}

String Installer_t::getSchUpdatePath() const
{
    return String(local.getUninstallFolder() + L"\\schupdate");
}

String Installer_t::getScriptFolder() const
{
    return installFolder.isEmpty() ? installFolder : workingFolderForm(installFolder);
}

void* Installer_t::getParentWindow() const
{
    const Process::Environment env = Process::getEnv();
    const Process::Environment::Pair* value = env.find(String(L"TRMINSTALL_HWND"));
    if (value == nullptr)
        return nullptr;
    TextIter it(value->value);
    std::uint32_t handle = 0;
    readHexNumber(it, handle);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}

} // namespace TrmSetup
