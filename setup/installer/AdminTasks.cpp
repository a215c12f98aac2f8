// Installer_t: the administration batch that package scripts write into the installation folder, handed
// once per plan to the elevation launcher of the tools folder.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "framework/core/TextFormatBuffer.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/UnableToStartProcessException.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/Installer_t.h"
#include "setup/installer/OwnFiles.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// COM on the calling thread for the shell's call, as its documentation asks, and given back after it. A
// thread that has COM in another mode keeps it as it is.
class ShellCom
{
public:
    ShellCom() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ShellCom(const ShellCom&) = delete;
    ShellCom& operator=(const ShellCom&) = delete;
    ~ShellCom()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }

private:
    HRESULT result;
};

// The batch in a form of the installation folder.
String adminScriptIn(const String& folder)
{
    return String(folder + L'\\' + adminScriptName);
}

} // namespace

String Installer_t::getAdminScriptPath() const
{
    return adminScriptIn(installFolder);
}

void Installer_t::resetAdminScript()
{
    WindowsFileService& files = getFileService();
    const String batch = getAdminScriptPath();
    const String batchLog(batch + L".log");
    if (files.canOpenFile(batch.getConstStr(), WindowsFileService::fileOpenRead))
        files.remove(batch.getConstStr());
    if (files.canOpenFile(batchLog.getConstStr(), WindowsFileService::fileOpenRead))
        files.remove(batchLog.getConstStr());
    // From now on a batch in the folder was written by this run's scripts.
    adminScriptReset = true;
}

void Installer_t::runAdminScripts()
{
    // A batch found without a reset in this run was left by an earlier one: never hand it over.
    if (!adminScriptReset)
        return;
    const String batch = getAdminScriptPath();
    try
    {
        getFileService().openSeqFile(batch.getConstStr(), WindowsFileService::fileOpenRead, 0);
    }
    catch (const FileOpenError&)
    {
        return;
    }
    // The launcher starts in the folder and gets the paths in the form scripts get them: the short form of a
    // folder too long for a working folder.
    const String folder = getScriptFolder();
    const String handedBatch = adminScriptIn(folder);
    TextFormatBuffer<wchar_t, StdAlloc> format;
    format.setPattern(L"-o \"%1\" \"%2\"%3");
    format.setArg(String(handedBatch + L".log"));
    format.setArg(handedBatch);
    const String paramText(format.render());
    const String launcher = tools.makePath(L"runAdmin.exe");

    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    // No message box on a failure (an unattended run would wait on it for good), and the launcher started
    // before the call returns.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = static_cast<HWND>(getParentWindow());
    info.lpVerb = nullptr;
    info.lpFile = launcher.cStr();
    info.lpParameters = paramText.cStr();
    info.lpDirectory = folder.isEmpty() ? nullptr : folder.cStr();
    info.nShow = SW_MINIMIZE;
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::runAdminScripts"));
    BOOL started = FALSE;
    DWORD startError = 0;
    {
        const ShellCom com;
        started = ShellExecuteExW(&info);
        startError = GetLastError();
    }
    if (!started)
    {
        const UnableToStartProcessException failure(CORVANE_LOC("TrmSetup::Installer_t::runAdminScripts"),
                                                    startError, batch);
        log.error("%1") << failure.getMessage();
        return;
    }
    DWORD code = 0;
    if (info.hProcess != nullptr)
    {
        const KernelHandle launcher(info.hProcess);
        WaitForSingleObject(launcher.get(), INFINITE);
        if (!GetExitCodeProcess(launcher.get(), &code))
            code = GetLastError();
    }
    if (code != 0)
    {
        const errorWhileRunningAdminTasks failure(CORVANE_LOC("TrmSetup::Installer_t::runAdminScripts"),
                                                  code);
        log.error("%1") << failure.getMessage();
        return;
    }
    getFileService().remove(batch.getConstStr());
}

} // namespace TrmSetup
