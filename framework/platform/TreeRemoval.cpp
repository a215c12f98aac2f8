#include "framework/platform/TreeRemoval.h"

#include <windows.h>

#include <aclapi.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/core/String.h"
#include "framework/platform/FileDeletionException.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/WindowsPath.h"

namespace Corvane
{

namespace
{

// What a folder's listing showed of one entry; index 0 when the file system gives none.
struct Listed
{
    String name;
    std::uint64_t index;
    DWORD attributes;
};

// An entry opened as itself, with what its handle tells.
struct Opened
{
    KernelHandle handle;
    DWORD attributes = 0;
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
};

enum class Kind
{
    file,
    folder,
    link,
};

// Opens target without following a link; 0 or the system error.
DWORD openEntry(const String& target, Kind kind, Opened& opened)
{
    DWORD access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (kind != Kind::link)
        access |= FILE_WRITE_ATTRIBUTES;
    if (kind == Kind::folder)
    {
        access |= FILE_LIST_DIRECTORY | READ_CONTROL;
        // Held without delete sharing: nobody moves or replaces a folder on the way while it is walked.
        share &= ~static_cast<DWORD>(FILE_SHARE_DELETE);
    }
    opened.handle.reset(CreateFileW(target.cStr(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened.handle.isValid())
        return GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(opened.handle.get(), &info))
        return GetLastError();
    opened.attributes = info.dwFileAttributes;
    opened.volume = info.dwVolumeSerialNumber;
    opened.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
}

// The handle shows the entry the listing showed: of the same kind, on the folder's volume, with the same
// index where the listing gave one.
bool isListedEntry(const Opened& opened, const Listed& listed, std::uint32_t volume, Kind kind)
{
    const bool link = (opened.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder = (opened.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (link != (kind == Kind::link) || (kind != Kind::link && folder != (kind == Kind::folder)))
        return false;
    return opened.volume == volume && (listed.index == 0 || opened.index == listed.index);
}

bool setAttributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic = {}; // times of 0 stay as they are
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// Marks the opened entry for deletion when its handle closes; a read-only entry loses that attribute
// first and gets it back when the deletion is refused anyway. 0 or the system error.
DWORD deleteOpened(const Opened& opened)
{
    constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const bool readOnly = (opened.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const DWORD kept = opened.attributes & settable;
    if (readOnly && !setAttributes(opened.handle.get(), kept & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return GetLastError();
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(opened.handle.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition))
        return 0;
    const DWORD error = GetLastError();
    if (readOnly)
        setAttributes(opened.handle.get(), kept);
    return error;
}

// Opens a listed link as itself and deletes it; a handle that is no reparse point (a system that opened
// what the link points to) is left alone.
DWORD deleteLink(const String& target, const Listed* listed, std::uint32_t volume)
{
    Opened opened;
    if (const DWORD error = openEntry(target, Kind::link, opened))
        return error;
    if ((opened.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return ERROR_NOT_A_REPARSE_POINT;
    if (listed != nullptr && !isListedEntry(opened, *listed, volume, Kind::link))
        return ERROR_CANT_ACCESS_FILE;
    return deleteOpened(opened);
}

// The entries of an opened folder, as the folder's own handle lists them ("." and ".." left out).
DWORD listFolder(HANDLE folder, std::vector<Listed>& entries)
{
    std::vector<std::uint64_t> buffer(8192); // 64 KiB, aligned for the records
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;)
    {
        if (!GetFileInformationByHandleEx(folder, kind, buffer.data(), bytes))
        {
            const DWORD error = GetLastError();
            return error == ERROR_NO_MORE_FILES ? 0 : error;
        }
        kind = FileIdBothDirectoryInfo;
        const char* at = reinterpret_cast<const char*>(buffer.data());
        for (;;)
        {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const ConstStringT<wchar_t> name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            const bool dots = name.getLength() <= 2 && name.getLength() != 0 && name[0] == L'.' &&
                              name[name.getLength() - 1] == L'.';
            if (!dots)
                entries.push_back(Listed{String(name), static_cast<std::uint64_t>(entry->FileId.QuadPart),
                                         entry->FileAttributes});
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

bool ownedByCurrentAccount(HANDLE folder)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool own = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    {
        const KernelHandle tokenHolder(token);
        std::vector<std::uint64_t> buffer(128);
        const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
        DWORD used = 0;
        if (GetTokenInformation(token, TokenUser, buffer.data(), bytes, &used))
            own = EqualSid(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, owner) != FALSE;
        if (!own && GetTokenInformation(token, TokenOwner, buffer.data(), bytes, &used))
            own = EqualSid(reinterpret_cast<const TOKEN_OWNER*>(buffer.data())->Owner, owner) != FALSE;
    }
    LocalFree(descriptor);
    return own;
}

// One folder on the way down: held open while its entries go.
struct Level
{
    String target;
    String name;
    Opened folder;
    std::vector<Listed> entries;
    std::size_t next = 0;
};

class TreeWalk
{
public:
    // Deletes everything below the top level, deepest first, and the folders themselves.
    void run(std::vector<Level>& levels)
    {
        while (!levels.empty())
        {
            Level& level = levels.back();
            if (level.next == level.entries.size())
            {
                if (const DWORD error = deleteOpened(level.folder))
                    fail(error, level.name);
                levels.pop_back(); // closing the handle deletes the folder
                continue;
            }
            const Listed& entry = level.entries[level.next++];
            const String target = joinPath(level.target.getConstStr(), entry.name.getConstStr());
            const String name = joinPath(level.name.getConstStr(), entry.name.getConstStr());
            if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            {
                if (const DWORD error = deleteLink(target, &entry, level.folder.volume))
                    fail(error, name);
                continue;
            }
            const Kind kind = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::folder : Kind::file;
            Opened opened;
            DWORD error = openEntry(target, kind, opened);
            if (error == 0 && !isListedEntry(opened, entry, level.folder.volume, kind))
                error = ERROR_CANT_ACCESS_FILE;
            if (error == 0 && kind == Kind::file)
                error = deleteOpened(opened);
            if (error != 0)
            {
                fail(error, name);
                continue;
            }
            if (kind == Kind::folder)
                descend(levels, target, name, std::move(opened));
        }
    }

    void descend(std::vector<Level>& levels, const String& target, const String& name, Opened&& folder)
    {
        Level level{target, name, std::move(folder), {}, 0};
        if (const DWORD error = listFolder(level.folder.handle.get(), level.entries))
            fail(error, name);
        levels.push_back(std::move(level));
    }

    void fail(DWORD error, const String& name)
    {
        if (firstError != 0)
            return;
        firstError = error;
        firstName = name;
    }

    DWORD firstError = 0;
    String firstName;
};

} // namespace

bool removeTree(ConstStringT<wchar_t> path, TreeOwner owner)
{
    static const char* const site = "Corvane::removeTree";
    const String name(withoutTrailingSeparators(path));
    const String target = systemPath(name.getConstStr());
    // The top as its folder lists it: a link there is never opened (a system may open it as its target).
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(target.cStr(), &found);
    if (find == INVALID_HANDLE_VALUE)
        throw FileDeletionException(CORVANE_LOC(site), GetLastError(), name);
    FindClose(find);
    const Listed top{name, 0, found.dwFileAttributes};
    if ((top.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (top.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw FileDeletionException(CORVANE_LOC(site), ERROR_DIRECTORY, name);
    Opened folder;
    DWORD error = openEntry(target, Kind::folder, folder);
    if (error == 0 && !isListedEntry(folder, top, folder.volume, Kind::folder))
        error = ERROR_DIRECTORY;
    if (error != 0)
        throw FileDeletionException(CORVANE_LOC(site), error, name);
    if (owner == TreeOwner::currentAccount && !ownedByCurrentAccount(folder.handle.get()))
        return false;

    TreeWalk walk;
    std::vector<Level> levels;
    walk.descend(levels, target, name, std::move(folder));
    walk.run(levels);
    if (walk.firstError != 0)
        throw FileDeletionException(CORVANE_LOC(site), walk.firstError, walk.firstName);
    return true;
}

void removeLink(ConstStringT<wchar_t> target, ConstStringT<wchar_t> name)
{
    if (const DWORD error = deleteLink(String(target), nullptr, 0))
        throw FileDeletionException(CORVANE_LOC("Corvane::removeLink"), error, String(name));
}

} // namespace Corvane
