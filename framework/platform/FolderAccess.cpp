#include "framework/platform/FolderAccess.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "framework/core/AsciiCase.h"
#include "framework/core/AutoArrayT.h"
#include "framework/platform/CanonicalPath.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/ProcessToken.h"
#include "framework/platform/SystemPath.h"

namespace Corvane
{

namespace
{

// Adding, changing or deleting entries and changing the rights or the owner.
constexpr ACCESS_MASK holderRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
// Taking an entry away, the folder itself, or its rights.
constexpr ACCESS_MASK parentRights = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
// Where a reparse point leads is changed by writing its data or its attributes.
constexpr ACCESS_MASK retargetRights = FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES;

const wchar_t installerServiceSid[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const wchar_t creatorOwnerSid[] = L"S-1-3-0";
const wchar_t creatorGroupSid[] = L"S-1-3-1";
const wchar_t ownerRightsSid[] = L"S-1-3-4";

bool isTrusted(const String& sid, ConstStringT<wchar_t> trusted)
{
    return sid == systemSid || sid == administratorsSid || sid == installerServiceSid ||
           (trusted.getLength() != 0 && sid == trusted);
}

// Frees a descriptor the system allocated.
struct LocalDescriptor
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    LocalDescriptor() = default;
    LocalDescriptor(const LocalDescriptor&) = delete;
    LocalDescriptor& operator=(const LocalDescriptor&) = delete;
    ~LocalDescriptor()
    {
        if (descriptor != nullptr)
            LocalFree(descriptor);
    }
};

// Opens the entry for its descriptor and attributes: the entry itself, or where a link leads.
KernelHandle openForDescriptor(ConstStringT<wchar_t> path, bool followLink)
{
    return KernelHandle(
        CreateFileW(systemPath(path).cStr(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
}

// The open entry is a reparse point, or its attributes cannot be read.
bool mayBeReparsePoint(HANDLE entry)
{
    FILE_ATTRIBUTE_TAG_INFO info{};
    return GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &info, sizeof info) == FALSE ||
           (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool othersMayChangeEntry(HANDLE entry, ConstStringT<wchar_t> trusted, FolderRole role)
{
    LocalDescriptor read;
    if (!KernelHandle::isHandle(entry) ||
        GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &read.descriptor) != ERROR_SUCCESS)
        return true;
    return othersMayChange(read.descriptor, trusted, role, mayBeReparsePoint(entry));
}

// The folder's full path as the system resolves it, links followed, without the "\\?\" prefix; empty when
// it cannot be had.
String finalPath(HANDLE folder)
{
    return withoutExtendedPrefix(finalPathName(folder, VOLUME_NAME_DOS).getConstStr());
}

// The first of the folder and its parents, by their names, that others may change; empty when none.
String firstOnTheWayUp(ConstStringT<wchar_t> folder, ConstStringT<wchar_t> trusted, bool followLinks)
{
    FolderRole role = FolderRole::holder;
    for (ConstStringT<wchar_t> path = withoutTrailingSeparators(folder); path.getLength() != 0;
         path = parentPath(path))
    {
        const KernelHandle entry = openForDescriptor(path, followLinks);
        if (othersMayChangeEntry(entry.get(), trusted, role))
            return String(path);
        role = FolderRole::parent;
    }
    return String();
}

} // namespace

bool othersMayChange(const void* descriptor, ConstStringT<wchar_t> trusted, FolderRole role,
                     bool reparsePoint)
{
    auto* const security = const_cast<PSECURITY_DESCRIPTOR>(descriptor);
    PSID ownerSid = nullptr;
    BOOL defaulted = FALSE;
    const String owner =
        GetSecurityDescriptorOwner(security, &ownerSid, &defaulted) ? sidText(ownerSid) : String();
    if (owner.isEmpty() || !isTrusted(owner, trusted))
        return true;
    BOOL present = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(security, &present, &acl, &defaulted) || !present || acl == nullptr)
        return true;
    const ACCESS_MASK rights =
        (role == FolderRole::holder ? holderRights : parentRights) | (reparsePoint ? retargetRights : 0);
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; i < acl->AceCount; ++i)
    {
        void* entry = nullptr;
        if (!GetAce(acl, i, &entry))
            return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Entries of these two kinds hold the mask and the account at the same places.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;
        if (role == FolderRole::parent && (header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        ACCESS_MASK mask = allowed->Mask;
        MapGenericMask(&mask, &mapping);
        if ((mask & rights) == 0)
            continue;
        String sid = sidText(&allowed->SidStart);
        if (sid == creatorOwnerSid || sid == creatorGroupSid)
            continue;
        if (sid == ownerRightsSid)
            sid = owner;
        if (!isTrusted(sid, trusted))
            return true;
    }
    return false;
}

bool othersMayChangeFolder(ConstStringT<wchar_t> path, ConstStringT<wchar_t> trusted, FolderRole role)
{
    // The folder a link leads to: the one whose entries are run.
    const KernelHandle folder = openForDescriptor(path, true);
    return othersMayChangeEntry(folder.get(), trusted, role);
}

String firstFolderOthersMayChange(ConstStringT<wchar_t> path, ConstStringT<wchar_t> trusted)
{
    String named = fullPath(path);
    // Each entry as itself: a link that another account may replace counts.
    String found = firstOnTheWayUp(named.getConstStr(), trusted, false);
    if (!found.isEmpty())
        return found;
    const KernelHandle folder = openForDescriptor(named.getConstStr(), true);
    if (!folder.isValid())
        return named;
    const String real = finalPath(folder.get());
    if (real.isEmpty())
        return named;
    if (equalsAsciiNoCase(real.getConstStr(), withoutTrailingSeparators(named.getConstStr())))
        return String();
    return firstOnTheWayUp(real.getConstStr(), trusted, true);
}

} // namespace Corvane
