// Installation-folder clean-up after the install-type commands, and the registration of what stayed in use:
// for removal at the next restart (elevated and SYSTEM runs), else for the removal tool at the next logon.
#include <windows.h>

#include <vector>

#include "framework/core/AsciiCase.h"
#include "framework/core/CopyStream.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/platform/CanonicalPath.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Md5.h"
#include "framework/platform/ProcessContext.h"
#include "framework/platform/ProcessToken.h"
#include "framework/platform/SecurityAttributes_t.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/SystemRandom.h"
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
// The longest command the system runs from the RunOnce key.
constexpr std::size_t runOnceCommandLimit = 260;
// Where the system keeps what it renames or deletes at the next restart: pairs of texts, the source and the
// target, an empty target for a removal.
const wchar_t* const sessionManagerKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const pendingOperationsName = L"PendingFileRenameOperations";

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
        // A name no other program can foresee and take first.
        wchar_t name[64];
        swprintf(name, 64, L"~trmcopy.%08lX.%08lX.tmp", GetCurrentProcessId(),
                 static_cast<unsigned long>(systemRandom32()));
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

// The account's temporary folder, ending in a separator: for SYSTEM the system's own, not the Windows
// folder's Temp, where every account may make entries.
String userTemporaryFolder()
{
    String folder = temporaryFolder();
    if (folder.isEmpty())
        throw ErrNoWithDescException(CORVANE_LOC("TrmSetup::copyRemovalTool"), GetLastError(),
                                     String(L"Unable to retrieve current temp folder path"));
    return folder;
}

// Closes the key however the registration ends.
struct KeyHolder
{
    HKEY key = nullptr;
    KeyHolder() = default;
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    ~KeyHolder()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }
};

// A text value of the key without its terminating zeros; empty when it cannot be read as one of the kind.
std::vector<wchar_t> registryText(HKEY key, const wchar_t* name, DWORD kind)
{
    std::vector<wchar_t> text;
    DWORD type = 0;
    DWORD size = 0;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != kind)
            return {};
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        const LONG read =
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
        if (read == ERROR_SUCCESS && type == kind)
        {
            text.resize(size / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0')
                text.pop_back();
            return text;
        }
        // Grown meanwhile: ask again.
        if (read != ERROR_MORE_DATA)
            return {};
    }
    return {};
}

// The entries the system removes at the next restart, as it keeps them ("\??\C:\...").
std::vector<String> pendingRemovals()
{
    std::vector<String> removals;
    KeyHolder holder;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sessionManagerKey, 0, KEY_QUERY_VALUE, &holder.key) !=
        ERROR_SUCCESS)
    {
        holder.key = nullptr;
        return removals;
    }
    const std::vector<wchar_t> texts = registryText(holder.key, pendingOperationsName, REG_MULTI_SZ);
    if (texts.empty())
        return removals;
    // Source and target, one after the other; the last target of a removal is cut off with the zeros.
    std::vector<String> items;
    for (std::size_t begin = 0; begin <= texts.size();)
    {
        std::size_t end = begin;
        while (end < texts.size() && texts[end] != L'\0')
            ++end;
        items.emplace_back(texts.data() + begin, end - begin);
        begin = end + 1;
    }
    for (std::size_t i = 0; i < items.size(); i += 2)
        if (i + 1 >= items.size() || items[i + 1].isEmpty())
            removals.push_back(items[i]);
    return removals;
}

// The folder's final path ("\\?\C:\..." or "\\?\UNC\..."; the volume's GUID form where it has no drive
// letter); empty with the system's error when it cannot be had.
String finalPathOfFolder(const String& path, DWORD& error)
{
    const KernelHandle entry(CreateFileW(systemPath(path.getConstStr()).cStr(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.isValid())
    {
        error = GetLastError();
        return String();
    }
    String found = finalPathName(entry.get(), VOLUME_NAME_DOS);
    if (found.isEmpty())
        found = finalPathName(entry.get(), VOLUME_NAME_GUID);
    error = found.isEmpty() ? GetLastError() : ERROR_SUCCESS;
    return found;
}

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

bool registerLeftoversForRestart(const String& folder)
{
    LogObject log(CORVANE_LOC("TrmSetup::registerLeftoversForRestart"));
    const std::vector<String> leftovers = leftoversBelow(folder);
    if (leftovers.empty())
        return true;
    // The walk enters no link: below the folder's final path, the names found are the entries' own.
    DWORD error = ERROR_SUCCESS;
    const String base = finalPathOfFolder(folder, error);
    if (base.isEmpty())
    {
        log.warning("Cannot register the leftovers of '%1' for removal at the next restart: system error %2")
            << folder << static_cast<std::uint32_t>(error);
        return false;
    }
    const ConstStringT<wchar_t> extended(L"\\\\?\\");
    if (!startsWithAsciiNoCase(base.getConstStr(), extended) ||
        startsWithAsciiNoCase(base.getConstStr(), ConstStringT<wchar_t>(L"\\\\?\\UNC\\")))
    {
        log.warning("'%1' lies on a network share, which the removal at the next restart cannot reach")
            << folder;
        return false;
    }
    const std::vector<String> present = pendingRemovals();
    std::size_t added = 0;
    for (const String& leftover : leftovers)
    {
        const String target =
            leftover.isEmpty() ? base : joinPath(base.getConstStr(), leftover.getConstStr());
        // The system keeps it as "\??\" and the rest of the final path.
        const String stored(String(L"\\??\\") +
                            ConstStringT<wchar_t>(target.getData() + extended.getLength(),
                                                  target.getLength() - extended.getLength()));
        bool known = false;
        for (const String& removal : present)
            known = known || equalsAsciiNoCase(removal.getConstStr(), stored.getConstStr());
        if (known)
            continue;
        if (!MoveFileExW(target.cStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        {
            log.warning("Cannot register '%1' for removal at the next restart: system error %2")
                << target << static_cast<std::uint32_t>(GetLastError());
            return false;
        }
        ++added;
    }
    log.info("Leftovers of '%1' removed at the next restart: %2 (%3 registered now)")
        << folder << static_cast<std::uint32_t>(leftovers.size()) << static_cast<std::uint32_t>(added);
    return true;
}

void removeOlderMachineCleanups()
{
    if (!runsElevated())
        return;
    LogObject log(CORVANE_LOC("TrmSetup::removeOlderMachineCleanups"));
    KeyHolder holder;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, runOnceKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &holder.key) !=
        ERROR_SUCCESS)
    {
        holder.key = nullptr;
        return;
    }
    // The names first: removing values while enumerating them would skip some.
    std::vector<String> names;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[256];
        DWORD length = 256;
        const LONG found =
            RegEnumValueW(holder.key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS)
            break;
        if (found == ERROR_SUCCESS)
            names.emplace_back(name, length);
    }
    for (const String& name : names)
    {
        const std::vector<wchar_t> text = registryText(holder.key, name.cStr(), REG_SZ);
        const String command(text.data(), text.size());
        if (text.empty() || name != makeRunOnceValueName(command))
            continue;
        const LONG removed = RegDeleteValueW(holder.key, name.cStr());
        if (removed == ERROR_SUCCESS)
            log.info("Removed the next-logon clean-up that an earlier version registered for the machine: %1")
                << command;
        else
            log.warning("Cannot remove the next-logon clean-up that an earlier version registered for the "
                        "machine: %1: system error %2")
                << command << static_cast<std::uint32_t>(removed);
    }
}

void Installer_t::registerRunOnceCleanup(const String& folder)
{
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::registerRunOnceCleanup"));
    // An elevated or SYSTEM run has the system remove the leftovers at the next restart: no program runs for
    // it, so none can be put in its place. The user's key would run the tool unelevated (SYSTEM's, never).
    if (runsElevated())
    {
        if (registerLeftoversForRestart(folder))
            return;
        log.warning("The clean-up of '%1' is registered for the current user") << folder;
    }
    WindowsFileService& files = getFileService();
    const String tool = tools.makePath(L"purgex.exe");
    if (!files.canOpenFile(tool.getConstStr(), IFileIOServices::fileExists))
    {
        // The slim build carries no removal tool: the leftovers wait for a later run.
        log.warning("No removal tool in this build; '%1' keeps what could not be removed") << folder;
        return;
    }
    KeyHolder holder;
    const LONG opened = RegCreateKeyExW(HKEY_CURRENT_USER, runOnceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &holder.key, nullptr);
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
        copied = copyRemovalTool(tool, userTemporaryFolder());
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
