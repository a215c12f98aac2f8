#include "framework/platform/CanonicalPath.h"

#include <windows.h>

#include "framework/core/AutoArrayT.h"
#include "framework/platform/WindowsPath.h"

namespace Corvane
{

namespace
{

// The system's long form of an existing path; empty when it has none.
String systemLongPath(const String& name)
{
    const DWORD needed = GetLongPathNameW(name.cStr(), nullptr, 0);
    if (needed == 0)
        return String();
    AutoArrayT<wchar_t> buffer;
    buffer.resize(needed, L'\0');
    const DWORD length = GetLongPathNameW(name.cStr(), buffer.getData(), needed);
    return length != 0 && length < needed ? String(buffer.getData(), length) : String();
}

// The long form of the path's longest existing head, followed by the rest as it is. The extended form is
// asked only for what the plain call cannot take.
String longForm(const String& path)
{
    for (ConstStringT<wchar_t> head = path.getConstStr(); head.getLength() != 0; head = parentPath(head))
    {
        // A drive's name alone ("C:") would be its current folder.
        if (head.getLength() == pathRootLength(head) && !isFullPath(head))
            break;
        const String headText(head);
        String longHead = systemLongPath(headText);
        if (longHead.isEmpty() && head.getLength() >= MAX_PATH)
            longHead = systemLongPath(systemPath(head));
        if (!longHead.isEmpty())
            return String(withoutExtendedPrefix(longHead.getConstStr()) +
                          ConstStringT<wchar_t>(path.getData() + head.getLength(),
                                                path.getLength() - head.getLength()));
    }
    return path;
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

String canonicalPath(ConstStringT<wchar_t> path)
{
    // A root keeps its separator ("C:\" is not "C:", the drive's current folder).
    const String full = withoutTrailingSeparators(withoutExtendedPrefix(fullPath(path).getConstStr()));
    return upperCase(longForm(full));
}

} // namespace Corvane
