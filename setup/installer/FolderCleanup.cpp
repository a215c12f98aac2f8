// Installation-folder clean-up after the install-type commands, and the next-logon registration of the
// removal tool for what stayed in use.
#include <windows.h>

#include "framework/core/CopyStream.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/platform/FolderAccess.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Md5.h"
#include "framework/platform/PrivateFolder.h"
#include "framework/platform/ProcessContext.h"
#include "framework/platform/ProcessToken.h"
#include "framework/platform/SecurityAttributes_t.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/TemporaryFolder.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/WindowsPath.h"
#include "setup/installer/EraseNameRandom_t.h"
#include "setup/installer/FolderCleanup.h"
#include "setup/installer/InUseRemover.h"
#include "setup/installer/Installer_t.h"
#include "setup/packages/MessageLine.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

const wchar_t* const runOnceKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t* const copiedToolName = L"{5B2D7F40-93C1-4E8A-B6D2-1F0C9A7E3D58}.exe";
// The folder of that copy for the machine's key, under the run's (the system's) temporary folder.
const wchar_t* const removalToolFolderName = L"TarmelInstall-cleanup";
// The longest command the system runs from the RunOnce key.
constexpr std::size_t runOnceCommandLimit = 260;

// The copied tool's rights: only SYSTEM, the Administrators and its owner may change it, everybody may run
// it.
const wchar_t copiedToolAccess[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)(A;;FRFX;;;BU)";

// Copies the tool to the fixed name in folder (ending in a separator) and returns that path. The copy is
// written under a name of its own, made with the access list above, and then renamed over the fixed name: the
// registered program is this copy, with these rights, whoever made a file (or a link) of that name before.
String copyRemovalTool(const String& tool, const String& folder)
{
    static const char* const site = "TrmSetup::copyRemovalTool";
    String target(folder + copiedToolName);
    SecurityAttributes_t attributes(copiedToolAccess);
    String staging;
    KernelHandle file;
    for (DWORD attempt = 0; attempt < 16 && !file.isValid(); ++attempt)
    {
        wchar_t name[64];
        swprintf(name, 64, L"~trmcopy.%08lX.%08lX.tmp", GetCurrentProcessId(), GetTickCount() + attempt);
        staging = String(folder + static_cast<const wchar_t*>(name));
        file.reset(CreateFileW(systemPath(staging.getConstStr()).cStr(), GENERIC_WRITE, 0, attributes.get(),
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.isValid() && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!file.isValid())
        throw ErrNoWithDescException(CORVANE_LOC(site), GetLastError(),
                                     String(L"Unable to open the temp file:") + staging);
    WindowsFileService& files = getFileService();
    try
    {
        {
            void* const value = file.release();
            RefCntPtr<ISeqFileHandle> copy =
                files.openSeqFile(&value, sizeof value, IFileIOServices::fileOpenWrite);
            RefCntPtr<ISeqFileHandle> source = files.openSeqFile(tool, IFileIOServices::fileOpenRead, 0);
            unsigned char scratch[copyStreamChunk];
            copyStream(*copy, *source, scratch);
            copy->flush();
        }
        if (!MoveFileExW(systemPath(staging.getConstStr()).cStr(), systemPath(target.getConstStr()).cStr(),
                         MOVEFILE_REPLACE_EXISTING))
            throw ErrNoWithDescException(CORVANE_LOC(site), GetLastError(),
                                         String(L"Unable to replace the file: ") + target);
    }
    catch (...)
    {
        DeleteFileW(systemPath(staging.getConstStr()).cStr());
        throw;
    }
    return target;
}

// The user's temporary folder, ending in a separator.
String userTemporaryFolder()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        throw ErrNoWithDescException(CORVANE_LOC("TrmSetup::copyRemovalTool"), GetLastError(),
                                     String(L"Unable to retrieve current temp folder path"));
    const String folder(temp, length);
    return temp[length - 1] == L'\\' ? folder : String(folder + L'\\');
}

// Closes the key however the registration ends.
struct KeyHolder
{
    HKEY key = nullptr;
    ~KeyHolder()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }
};

} // namespace

bool Installer_t::removeInstallFolder(bool leftoversOnly, const String& folder)
{
    EraseNameRandom_t generator;
    return !removeFilesAndFolders(generator, leftoversOnly, childOutput, folder);
}

String makeRunOnceCommand(const String& toolPath, const String& folder)
{
    ProcessContext::Buffer command;
    appendCommandLineArg(command, toolPath.getConstStr(), false);
    command.append(L" -c ", 4);
    appendCommandLineArg(command, folder.getConstStr(), false);
    return String(command);
}

String makeRunOnceValueName(const String& command)
{
    const std::wstring hex = md5HexW(command.getData(), command.getLength() * sizeof(wchar_t));
    return String(String(L"TarmelInstall-uninstall:") + ConstStringT<wchar_t>(hex.data(), hex.size()));
}

bool runOnceForMachine()
{
    return runsElevated();
}

String removalToolFolder(const String& base)
{
    LogObject log(CORVANE_LOC("TrmSetup::removalToolFolder"));
    // No temporary folder: nowhere to go.
    if (base.isEmpty())
        return String();
    String folder = joinPath(base.getConstStr(), ConstStringT<wchar_t>(removalToolFolderName));
    // Made with a list of its own; one made before is used only as far as the check below lets it.
    if (!createPrivateFolder(systemPath(folder.getConstStr()).cStr()))
    {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
        {
            log.warning("Cannot make '%1' for the removal tool: system error %2")
                << folder << static_cast<std::uint32_t>(error);
            return String();
        }
    }
    const String open =
        firstFolderOthersMayChange(folder.getConstStr(), elevatedOnlyAccountSid().getConstStr());
    if (!open.isEmpty())
    {
        log.warning("Accounts other than the administrators may change '%1': the removal tool is not placed "
                    "in '%2'")
            << open << folder;
        return String();
    }
    return folder;
}

void Installer_t::registerRunOnceCleanup(const String& folder)
{
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::registerRunOnceCleanup"));
    WindowsFileService& files = getFileService();
    const String tool = tools.makePath(L"purgex.exe");
    if (!files.canOpenFile(tool.getConstStr(), IFileIOServices::fileExists))
    {
        // The slim build carries no removal tool: the leftovers wait for a later run.
        log.warning("No removal tool in this build; '%1' keeps what could not be removed") << folder;
        return;
    }
    // The machine's key runs the command with administrative rights: only a copy out of ordinary users'
    // reach is registered there. Without one the current user's key runs the copy in the user's folder.
    String protectedFolder;
    if (runOnceForMachine())
    {
        protectedFolder = removalToolFolder(runTemporaryFolder());
        if (protectedFolder.isEmpty())
            log.warning("The clean-up of '%1' is registered for the current user") << folder;
    }
    const bool machine = !protectedFolder.isEmpty();
    KeyHolder holder;
    const LONG opened =
        RegCreateKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, runOnceKey, 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &holder.key, nullptr);
    if (opened != ERROR_SUCCESS)
    {
        holder.key = nullptr;
        log.warning("Cannot register the clean-up of '%1' for the next logon: system error %2")
            << folder << static_cast<std::uint32_t>(opened);
        return;
    }
    String copied;
    try
    {
        copied = copyRemovalTool(tool, machine ? String(protectedFolder + L'\\') : userTemporaryFolder());
    }
    catch (const Exception& e)
    {
        log.warning("Cannot register the clean-up of '%1' for the next logon: %2")
            << folder << messageLine(e.getMessage());
        return;
    }
    String command = makeRunOnceCommand(copied, folder);
    if (command.getLength() > runOnceCommandLimit)
        command =
            makeRunOnceCommand(shortPathForm(copied.getConstStr()), shortPathForm(folder.getConstStr()));
    if (command.getLength() > runOnceCommandLimit)
    {
        log.warning("Cannot register the clean-up of '%1' for the next logon: its command is longer than %2 "
                    "characters")
            << folder << static_cast<std::uint32_t>(runOnceCommandLimit);
        return;
    }
    const String valueName = makeRunOnceValueName(command);
    const LONG written =
        RegSetValueExW(holder.key, valueName.cStr(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.cStr()),
                       static_cast<DWORD>((command.getLength() + 1) * sizeof(wchar_t)));
    if (written != ERROR_SUCCESS)
        log.warning("Cannot register the clean-up of '%1' for the next logon: system error %2")
            << folder << static_cast<std::uint32_t>(written);
}

} // namespace TrmSetup
