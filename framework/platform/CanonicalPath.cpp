#include "framework/platform/CanonicalPath.h"

#include <windows.h>

#include "framework/core/AutoArrayT.h"
#include "framework/platform/PathSeparators.h"
#include "framework/platform/SystemPath.h"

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
    std::size_t head = path.getLength();
    // A drive's name alone ("C:") would be its current folder: the walk ends at the root.
    while (head > 0 && !(head == 2 && path.getData()[1] == L':'))
    {
        const String headText(path.getData(), head);
        String longHead = systemLongPath(headText);
        if (longHead.isEmpty() && head >= MAX_PATH)
            longHead = systemLongPath(systemPath(headText.getConstStr()));
        if (!longHead.isEmpty())
            return String(withoutExtendedPrefix(longHead.getConstStr()) +
                          ConstStringT<wchar_t>(path.getData() + head, path.getLength() - head));
        // Up to the previous separator.
        while (head > 0 && !isPathSeparator(path.getData()[head - 1]))
            --head;
        while (head > 0 && isPathSeparator(path.getData()[head - 1]))
            --head;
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
    String full = withoutExtendedPrefix(fullPath(path).getConstStr());
    // A drive root keeps its separator ("C:\" is not "C:", the drive's current folder).
    std::size_t length = full.getLength();
    while (length > 0 && isPathSeparator(full.getData()[length - 1]) &&
           !(length == 3 && full.getData()[1] == L':'))
        --length;
    if (length != full.getLength())
        full = String(full.getData(), length);
    return upperCase(longForm(full));
}

} // namespace Corvane
