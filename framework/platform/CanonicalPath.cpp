#include "framework/platform/CanonicalPath.h"

#include <windows.h>

#include "framework/core/AutoArrayT.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/WindowsPath.h"

namespace Corvane
{

namespace
{

// The final path of an existing entry, links followed: the volume by its GUID, else by its drive letter or
// share, else by its device name, whichever the system has for that volume; empty when it cannot be opened.
String existingFinalPath(ConstStringT<wchar_t> path)
{
    // No access asked and every sharing allowed: opens what others hold too; folders need backup semantics.
    const KernelHandle handle(CreateFileW(systemPath(path).cStr(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.isValid())
        return String();
    for (const DWORD volumeForm : {VOLUME_NAME_GUID, VOLUME_NAME_DOS, VOLUME_NAME_NT})
    {
        String name = finalPathName(handle.get(), volumeForm);
        if (!name.isEmpty())
            return name;
    }
    return String();
}

// head followed by the components of rest, one backslash before each.
String joinComponents(const String& head, ConstStringT<wchar_t> rest)
{
    AutoArrayT<wchar_t> joined;
    joined.append(head.getData(), head.getLength());
    for (std::size_t i = 0; i < rest.getLength();)
    {
        std::size_t end = i;
        while (end < rest.getLength() && !isPathSeparator(rest[end]))
            ++end;
        if (end != i)
        {
            if (joined.getCount() != 0 && joined[joined.getCount() - 1] != L'\\')
                joined.add(L'\\');
            joined.append(rest.getData() + i, end - i);
        }
        i = end + 1;
    }
    return String(joined);
}

// Upper case by the file system's rules (no linguistic casing, the invariant locale).
String upperCase(const String& path)
{
    if (path.getLength() == 0)
        return path;
    const int length = static_cast<int>(path.getLength());
    AutoArrayT<wchar_t> buffer;
    buffer.resize(path.getLength(), L'\0');
    const int done = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.getData(), length,
                                   buffer.getData(), length, nullptr, nullptr, 0);
    if (done != length)
        return path;
    return String(buffer.getData(), path.getLength());
}

} // namespace

String finalPathName(void* handle, unsigned long volumeForm)
{
    AutoArrayT<wchar_t> buffer;
    DWORD needed = GetFinalPathNameByHandleW(handle, nullptr, 0, volumeForm);
    // The entry may be renamed between the two calls: ask again then.
    for (int attempt = 0; needed != 0 && attempt < 3; ++attempt)
    {
        buffer.resize(needed, L'\0');
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.getData(), needed, volumeForm);
        if (length == 0)
            break;
        if (length < needed)
            return String(buffer.getData(), length);
        needed = length;
    }
    return String();
}

String canonicalPath(ConstStringT<wchar_t> path)
{
    const String full = fullPath(path);
    const ConstStringT<wchar_t> text = withoutTrailingSeparators(full.getConstStr());
    for (ConstStringT<wchar_t> head = text; head.getLength() != 0; head = parentPath(head))
    {
        // A drive's name alone ("C:") would be its current folder.
        if (head.getLength() == pathRootLength(head) && !isFullPath(head))
            break;
        const String headPath = existingFinalPath(head);
        if (headPath.isEmpty())
            continue;
        const ConstStringT<wchar_t> rest(text.getData() + head.getLength(),
                                         text.getLength() - head.getLength());
        return upperCase(joinComponents(headPath, rest));
    }
    // A root keeps its separator ("C:\" is not "C:", the drive's current folder).
    return upperCase(withoutTrailingSeparators(withoutExtendedPrefix(text)));
}

} // namespace Corvane
