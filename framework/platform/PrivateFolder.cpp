/*
 * Creates folders that carry the caller's access rules, given as SDDL text, from the moment they
 * exist. createPrivateFolders works from the top down by calling itself for a missing parent, and
 * returns true when it made the last folder itself. What exists already keeps the access it has.
 */
#include "framework/platform/PrivateFolder.h"

#include <windows.h>

#include <sddl.h>

#include "framework/core/String.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/WindowsPath.h"

namespace Corvane
{

bool createPrivateFolder(const wchar_t* path, const wchar_t* access) noexcept
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(access, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const BOOL made = CreateDirectoryW(path, &attributes);
    // Saved and put back around LocalFree, which may change the last error that the caller reads.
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
    // The parent, unless it is a root or the start of a relative name.
    const ConstStringT<wchar_t> parent = parentPath(folder);
    if (parent.getLength() != 0 && !isRootPath(parent))
    {
        try
        {
            // For "C:/a/b" with neither folder present, "C:/a" is made first. The result is
            // ignored, since a parent that was already there serves as well.
            createPrivateFolders(parent, access);
        }
        catch (const FolderCreationException& error)
        {
            // Keeps the error number from the parent but names the folder wanted at this level.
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
