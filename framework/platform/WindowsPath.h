// Windows path text, parsed in one place: the root ("C:\", "C:", "\", "\\server\share", "\\?\C:\",
// "\\?\UNC\server\share", "\\.\pipe\"), and on it the parent, the last component, joining and trailing
// separators; the extended "\\?\" forms the system takes literally; and the two kinds of names. A name given
// by the user is made full the way the system does it for such names (relative parts applied, "/" as "\",
// trailing dots and blanks of a component dropped). A name found by listing a folder is used as found: it
// is joined to its folder's extended form, so no system call changes it.
#pragma once

#include <cstddef>

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

inline bool isPathSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The length of the path's root: "C:\" 3, "C:" 2 (the drive's current folder), "\" 1, "\\server\share"
// (without the separator after it), "\\?\C:\" 7, "\\?\UNC\server\share", "\\.\pipe\" (the first component
// after a "\\?\", "\\.\" or "\??\" prefix with its separator); 0 for a relative path.
std::size_t pathRootLength(ConstStringT<wchar_t> path);

// Nothing but a root, trailing separators aside ("C:", "C:\", "\", "\\server\share\", "\\?\C:").
bool isRootPath(ConstStringT<wchar_t> path);

// Names the same place whatever the current drive and folder: "C:\...", "\\server\share\...", "\\?\...".
bool isFullPath(ConstStringT<wchar_t> path);

// Begins with "\\?\", "\\.\" or "\??\": the system takes it as it is.
bool hasSystemPrefix(ConstStringT<wchar_t> path);

// The path without trailing separators; a root keeps its own ("C:\inst\" is "C:\inst", "C:\\" is "C:\").
ConstStringT<wchar_t> withoutTrailingSeparators(ConstStringT<wchar_t> path);
String withoutTrailingSeparators(const String& path);

// The name after the last separator, trailing separators aside; empty for a root.
ConstStringT<wchar_t> lastComponent(ConstStringT<wchar_t> path);

// The path without its last component and the separators before it ("C:\a" for "C:\a\b", "C:\" for
// "C:\a", "" for "a"); empty for a root.
ConstStringT<wchar_t> parentPath(ConstStringT<wchar_t> path);

// folder, a backslash unless folder ends with a separator, is empty or is a drive alone ("C:"), and name.
String joinPath(ConstStringT<wchar_t> folder, ConstStringT<wchar_t> name);

// The extended form of a full path, taken literally: "\\?\C:\x" for "C:\x", "\\?\UNC\server\share\x" for
// "\\server\share\x", trailing separators dropped but a root's. Other texts are returned as they are.
String extendedForm(ConstStringT<wchar_t> full);

// name without a "\\?\" prefix: "\\?\C:\x" as "C:\x", "\\?\UNC\server\share" as "\\server\share".
String withoutExtendedPrefix(ConstStringT<wchar_t> name);

// The full path of a name given by the user as the system resolves it (relative parts applied, "/" as "\",
// trailing dots and blanks dropped), or name itself when the system cannot make it full.
String fullPath(ConstStringT<wchar_t> name);

// The text to hand to a system call for a name given by the user: its full path in the extended form.
// Names already in a prefixed form (pipes, devices), the console's names, the empty name and names the
// system cannot make full are returned as they are.
String systemPath(ConstStringT<wchar_t> name);

// The text to hand to a system call for name as a listing of folder found it: the folder's system path
// and the name exactly as found ("a.", "c ", "aux" stay what they are).
String listedPath(ConstStringT<wchar_t> folder, ConstStringT<wchar_t> name);

} // namespace Corvane
