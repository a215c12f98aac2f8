#include "framework/platform/PrivateFolder.h"

#include <windows.h>

#include <sddl.h>

#include "framework/core/String.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/PathSeparators.h"
#include "framework/platform/SystemPath.h"

namespace Corvane
{

bool createPrivateFolder(const wchar_t* path, const wchar_t* access) noexcept
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(access, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const BOOL made = CreateDirectoryW(path, &attributes);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    SetLastError(error);
    return made != FALSE;
}

bool createPrivateFolders(ConstStringT<wchar_t> path, const wchar_t* access)
{
    static const char* const site = "Corvane::createPrivateFolders";
    const ConstStringT<wchar_t> folder = withoutTrailingSeparators(path);
    const String systemName = systemPath(folder);
    if (GetFileAttributesW(systemName.cStr()) != INVALID_FILE_ATTRIBUTES)
        return false;
    // The parent: up to the last run of separators; a drive's root and a relative name's start end it.
    std::size_t cut = folder.getLength();
    while (cut > 0 && !isPathSeparator(folder[cut - 1]))
        --cut;
    while (cut > 1 && isPathSeparator(folder[cut - 2]))
        --cut;
    const std::size_t parentLength = cut == 0 ? 0 : cut - 1;
    if (parentLength != 0 && !(parentLength == 2 && folder[1] == L':'))
    {
        try
        {
            createPrivateFolders(ConstStringT<wchar_t>(folder.getData(), parentLength), access);
        }
        catch (const FolderCreationException& error)
        {
            throw FolderCreationException(CORVANE_LOC(site), error.getErrorNr(), String(folder)) << error;
        }
    }
    if (createPrivateFolder(systemName.cStr(), access))
        return true;
    const DWORD error = GetLastError();
    // Made meanwhile by another run.
    if (error == ERROR_ALREADY_EXISTS)
        return false;
    throw FolderCreationException(CORVANE_LOC(site), error, String(folder));
}

} // namespace Corvane
