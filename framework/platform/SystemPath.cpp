/*
 * Looks up a path's short form and tests a working folder's length, after bringing either name
 * into full form.
 */
#include "framework/platform/SystemPath.h"

#include <windows.h>

#include "framework/core/AutoArrayT.h"

namespace Corvane
{

String shortPathForm(ConstStringT<wchar_t> name)
{
    const String extended = systemPath(name);
    const DWORD needed = GetShortPathNameW(extended.cStr(), nullptr, 0);
    if (needed != 0)
    {
        AutoArrayT<wchar_t> buffer;
        buffer.resize(needed, L'\0');
        const DWORD length = GetShortPathNameW(extended.cStr(), buffer.getData(), needed);
        // On success the second call returns the length without the terminator, so it is below
        // needed; a path that grew between the calls falls through to the full form.
        if (length != 0 && length < needed)
            return withoutExtendedPrefix(ConstStringT<wchar_t>(buffer.getData(), length));
    }
    return withoutExtendedPrefix(extended.getConstStr());
}

bool fitsWorkingFolder(ConstStringT<wchar_t> folder)
{
    const String full = fullPath(folder);
    return withoutTrailingSeparators(full.getConstStr()).getLength() <= workingFolderLimit;
}

} // namespace Corvane
