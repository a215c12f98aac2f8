#include "setup/packages/TempFld_t.h"

#include <windows.h>

#include <cstdint>
#include <exception>

#include "framework/core/AsciiCase.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"
#include "framework/core/SmallAlloc.h"
#include "framework/platform/FolderAccess.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/ModuleResources.h"
#include "framework/platform/PrivateFolder.h"
#include "framework/platform/ProcessToken.h"
#include "framework/platform/TemporaryFolder.h"
#include "framework/platform/TreeRemoval.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/WindowsPath.h"
#include "setup/packages/MessageLine.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

const wchar_t toolsType[] = L"INSTALLTOOLS";
// The registry tool: carried for systems without one of their own.
const wchar_t registryTool[] = L"REG.EXE";

// Names tried in all: each one taken is followed by one of fresh random values.
constexpr std::uint32_t nameAttempts = 16;

void appendHex8(AutoArrayT<wchar_t, SmallAlloc<512>>& out, std::uint32_t value)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4)
        out.add(digits[(value >> shift) & 0xF]);
}

// The folder made, when this run may start programs from it: an elevated run does not where accounts other
// than the administrators may change the folder or take it away (through a parent). The folder then goes.
String checkedForElevatedRun(const String& folder)
{
    if (!runsElevated())
        return folder;
    const String open =
        firstFolderOthersMayChange(folder.getConstStr(), elevatedOnlyAccountSid().getConstStr());
    if (open.isEmpty())
        return folder;
    RemoveDirectoryW(systemPath(folder.getConstStr()).cStr());
    throw ErrorMessageException(CORVANE_LOC("TrmSetup::getTempPath"),
                                String(L"Accounts other than the administrators may change '" + open +
                                       L"': this elevated run does not start programs from there"));
}

} // namespace

String getTempPath(FolderNameRandom random)
{
    static const char* const site = "TrmSetup::getTempPath";
    const String temp = runTemporaryFolder();
    if (temp.isEmpty())
        throw ErrNoWithDescException(CORVANE_LOC(site), GetLastError(),
                                     String(L"Unable to retrieve current temp folder path"));
    AutoArrayT<wchar_t, SmallAlloc<512>> buffer;
    buffer.append(temp.getData(), temp.getLength());
    const std::size_t stem = buffer.getCount();

    const std::uint32_t processId = GetCurrentProcessId();
    DWORD error = 0;
    for (std::uint32_t attempt = 0; attempt < nameAttempts; ++attempt)
    {
        buffer.erase(stem, buffer.getCount() - stem);
        buffer.add(L'~');
        // Not the tick count: another account that sees one folder would make the next names first.
        appendHex8(buffer, random());
        buffer.add(L'.');
        appendHex8(buffer, processId);
        buffer.append(L".trmpkg", 7);
        buffer.add(L'\0');
        // Its programs run with our rights: nobody else may add files to it.
        if (createPrivateFolder(buffer.getData()))
            return checkedForElevatedRun(String(buffer.getData(), buffer.getCount() - 1));
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            break;
    }
    throw ErrNoWithDescException(CORVANE_LOC(site), error,
                                 String(L"Unable to create temporary directory: ") +
                                     ConstStringT<wchar_t>(buffer.getData(), buffer.getCount() - 1));
}

TempFld_t::TempFld_t() : path(getTempPath()), uncaughtAtCreation(std::uncaught_exceptions()) {}

TempFld_t::TempFld_t(const TempFld_t& other)
    : SharedResource(other), path(other.path), uncaughtAtCreation(std::uncaught_exceptions())
{
}

TempFld_t::~TempFld_t() noexcept(false)
{
    if (isShared() || path.isEmpty())
        return;
    try
    {
        try
        {
            removeFolder();
        }
        catch (const Exception&)
        {
            Sleep(1000);
            removeFolder();
        }
    }
    catch (...)
    {
        rethrowUnlessUnwinding(uncaughtAtCreation);
    }
}

String TempFld_t::makePath(ConstStringT<wchar_t> name) const
{
    return String(path + L'\\' + name);
}

void TempFld_t::removeFolder()
{
    getFileService().removeFolder(path.getConstStr(), true);
}

bool systemFolderHas(ConstStringT<wchar_t> fileName)
{
    wchar_t folder[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return false;
    const String path(String(folder, length) + L'\\' + fileName);
    const DWORD attributes = GetFileAttributesW(path.cStr());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void TempFld_t::loadFromRes(void* module, SystemCheck systemHas)
{
    const AutoArrayT<String> names = moduleResourceNames(module, toolsType);
    for (std::size_t i = 0; i < names.getCount(); ++i)
    {
        if (equalsAsciiNoCase(names[i].getConstStr(), registryTool) && systemHas(registryTool))
        {
            LogObject log(CORVANE_LOC("TrmSetup::TempFld_t::loadFromRes"));
            log.info("%1 is not written: the system folder has its own") << names[i];
            continue;
        }
        loadFromRes(module, names[i].getConstStr());
    }
}

void TempFld_t::loadFromRes(void* module, ConstStringT<wchar_t> name)
{
    static const char* const site = "TrmSetup::TempFld_t::loadFromRes";
    const String resourceName(name);
    const ResourceWrite result =
        writeModuleResource(module, toolsType, resourceName.cStr(), makePath(name).cStr());
    if (result == ResourceWrite::notOpened)
        throw ErrNoWithDescException(CORVANE_LOC(site), GetLastError(),
                                     String(L"Unable to open the temp file:") + resourceName);
    if (result == ResourceWrite::notWritten)
        throw ErrNoWithDescException(CORVANE_LOC(site), GetLastError(),
                                     String(L"Unable to write to the temp file:") + resourceName);
}

namespace
{

// Eight upper-case hexadecimal digits at text (a shorter text fails at its end).
bool readHex8(const wchar_t* text, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 8; ++i)
    {
        const wchar_t c = text[i];
        if (c >= L'0' && c <= L'9')
            value = value * 16 + static_cast<std::uint32_t>(c - L'0');
        else if (c >= L'A' && c <= L'F')
            value = value * 16 + static_cast<std::uint32_t>(c - L'A' + 10);
        else
            return false;
    }
    return true;
}

// A folder name made by getTempPath (its first field a tick count in runs before the random names): true
// with its process id.
bool parseFolderName(const wchar_t* name, DWORD& processId)
{
    std::uint32_t first = 0;
    std::uint32_t id = 0;
    if (name[0] != L'~' || !readHex8(name + 1, first) || name[9] != L'.' || !readHex8(name + 10, id) ||
        wcscmp(name + 18, L".trmpkg") != 0)
        return false;
    processId = id;
    return true;
}

// A process that cannot be opened for lack of rights runs (another user's); an unknown id runs not.
bool processRuns(DWORD processId)
{
    const KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process.isValid())
        return GetLastError() != ERROR_INVALID_PARAMETER;
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

} // namespace

void removeFoldersOfEndedRuns()
{
    LogObject log(CORVANE_LOC("TrmSetup::removeFoldersOfEndedRuns"));
    const String folder = runTemporaryFolder();
    if (folder.isEmpty())
        return;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(String(folder + L"~*.trmpkg").cStr(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    const DWORD self = GetCurrentProcessId();
    do
    {
        DWORD processId = 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            !parseFolderName(found.cFileName, processId) || processId == self || processRuns(processId))
            continue;
        const String path(folder + static_cast<const wchar_t*>(found.cFileName));
        try
        {
            // Anyone may make folders in a shared temporary folder: only our own are taken, and no link in
            // them is followed.
            if (removeTree(path.getConstStr(), TreeOwner::currentAccount))
                log.info("Removed the tools folder of an ended run: %1") << path;
            else
                log.info("Left the folder of another account: %1") << path;
        }
        catch (const Exception& e)
        {
            log.warning("Cannot remove the tools folder of an ended run: %1 (%2)")
                << path << messageLine(e.getMessage());
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

} // namespace TrmSetup
