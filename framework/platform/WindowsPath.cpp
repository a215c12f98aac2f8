/*
 * Measures the root of a Windows path first and then cuts or joins the text around it.
 * pathRootLength is the basis: trimming, lastComponent and parentPath stop at the root it reports,
 * and isFullPath decides by that length. A name from the user goes through systemPath, which
 * resolves it with fullPath and prefixes the result with extendedForm. A name from a listing goes
 * through listedPath, where only the folder is resolved. Only fullPath asks the system; the
 * parsing works on the text alone.
 */
#include "framework/platform/WindowsPath.h"

#include <windows.h>

#include "framework/core/AsciiCase.h"
#include "framework/core/AutoArrayT.h"

namespace Corvane
{

namespace
{

bool startsWith(ConstStringT<wchar_t> text, const wchar_t* prefix, std::size_t length)
{
    // The length test comes first so that the loop cannot index past the end of a shorter text.
    // The comparison is exact, case included.
    if (text.getLength() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] != prefix[i])
            return false;
    return true;
}

// The end of "server\share" starting at from; separators of both kinds count unless literal.
std::size_t shareRootEnd(ConstStringT<wchar_t> path, std::size_t from, bool literal)
{
    const auto separator = [literal](wchar_t c) { return literal ? c == L'\\' : isPathSeparator(c); };
    const std::size_t length = path.getLength();
    std::size_t end = from;
    while (end < length && !separator(path[end]))
        ++end;
    // A server without a share is all root: "\\server" gives 8. For "\\server\share\x" with from
    // 2, the first loop stops at 8 and the second at 14, which leaves out the separator after the
    // share.
    if (end == length)
        return length;
    ++end;
    while (end < length && !separator(path[end]))
        ++end;
    return end;
}

ConstStringT<wchar_t> head(ConstStringT<wchar_t> path, std::size_t length)
{
    return ConstStringT<wchar_t>(path.getData(), length);
}

// "CONIN$" and "CONOUT$" name the console, which older systems do not make full as a device.
bool isConsoleName(ConstStringT<wchar_t> name)
{
    return equalsAsciiNoCase(name, L"CONIN$") || equalsAsciiNoCase(name, L"CONOUT$");
}

} // namespace

bool hasSystemPrefix(ConstStringT<wchar_t> path)
{
    return startsWith(path, L"\\\\?\\", 4) || startsWith(path, L"\\\\.\\", 4) ||
           startsWith(path, L"\\??\\", 4);
}

std::size_t pathRootLength(ConstStringT<wchar_t> path)
{
    const std::size_t length = path.getLength();
    // Prefixed paths must be tested before the double separator: "\\?\C:\x" also begins with two
    // backslashes and would otherwise be read as server "?" with share "C:".
    if (hasSystemPrefix(path))
    {
        // Taken literally: only backslashes separate.
        if (length >= 7 && equalsAsciiNoCase(ConstStringT<wchar_t>(path.getData() + 4, 3), L"UNC") &&
            (length == 7 || path[7] == L'\\'))
            return length == 7 ? 7 : shareRootEnd(path, 8, true);
        // In "\\?\C:\x" the scan starts after the four prefix characters and stops at index 6; the
        // result 7 includes that separator. "\\?\C:" has none and returns its whole length, 6.
        std::size_t end = 4;
        while (end < length && path[end] != L'\\')
            ++end;
        return end < length ? end + 1 : length;
    }
    if (length >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]))
        return shareRootEnd(path, 2, false);
    if (length >= 2 && path[1] == L':')
        return length >= 3 && isPathSeparator(path[2]) ? 3 : 2;
    return length >= 1 && isPathSeparator(path[0]) ? 1 : 0;
}

bool isRootPath(ConstStringT<wchar_t> path)
{
    const ConstStringT<wchar_t> trimmed = withoutTrailingSeparators(path);
    return trimmed.getLength() != 0 && pathRootLength(trimmed) == trimmed.getLength();
}

bool isFullPath(ConstStringT<wchar_t> path)
{
    const std::size_t root = pathRootLength(path);
    // Root length 2 occurs for a drive alone ("C:", also in "C:x") and for a bare "\\"; the first
    // character tells them apart.
    return root >= 3 || (root >= 2 && isPathSeparator(path[0]));
}

ConstStringT<wchar_t> withoutTrailingSeparators(ConstStringT<wchar_t> path)
{
    const std::size_t root = pathRootLength(path);
    std::size_t length = path.getLength();
    // Stopping at the root keeps "C:\" from becoming "C:", which would name the drive's current
    // folder instead.
    while (length > root && isPathSeparator(path[length - 1]))
        --length;
    return head(path, length);
}

String withoutTrailingSeparators(const String& path)
{
    const ConstStringT<wchar_t> trimmed = withoutTrailingSeparators(path.getConstStr());
    return trimmed.getLength() == path.getLength() ? path : String(trimmed);
}

ConstStringT<wchar_t> lastComponent(ConstStringT<wchar_t> path)
{
    const ConstStringT<wchar_t> trimmed = withoutTrailingSeparators(path);
    const std::size_t root = pathRootLength(trimmed);
    std::size_t start = trimmed.getLength();
    while (start > root && !isPathSeparator(trimmed[start - 1]))
        --start;
    return ConstStringT<wchar_t>(trimmed.getData() + start, trimmed.getLength() - start);
}

ConstStringT<wchar_t> parentPath(ConstStringT<wchar_t> path)
{
    const ConstStringT<wchar_t> trimmed = withoutTrailingSeparators(path);
    const std::size_t root = pathRootLength(trimmed);
    // A root or an empty path gives empty text, so a caller climbing from parent to parent comes
    // to an end.
    if (trimmed.getLength() <= root)
        return head(trimmed, 0);
    // For "C:\a\\b" the length drops from 7 to 6 with the last component and to 4 in the loop,
    // giving "C:\a". For "C:\a" the loop stops at the root, 3.
    std::size_t length = trimmed.getLength() - lastComponent(trimmed).getLength();
    while (length > root && isPathSeparator(trimmed[length - 1]))
        --length;
    return head(trimmed, length);
}

String joinPath(ConstStringT<wchar_t> folder, ConstStringT<wchar_t> name)
{
    const std::size_t length = folder.getLength();
    const bool separated =
        length == 0 || isPathSeparator(folder[length - 1]) || (length == 2 && pathRootLength(folder) == 2);
    if (separated)
        return String(folder + name);
    return String(folder + L"\\" + name);
}

String extendedForm(ConstStringT<wchar_t> full)
{
    // A bare "\\" counts as full but has no server to put after the prefix, so root length 2 is
    // turned away too.
    if (hasSystemPrefix(full) || !isFullPath(full) || pathRootLength(full) == 2)
        return String(full);
    const ConstStringT<wchar_t> text = withoutTrailingSeparators(full);
    // For a share the prefix takes the place of the two leading separators, so copying starts at
    // index 2.
    const bool share = isPathSeparator(text[0]);
    const ConstStringT<wchar_t> prefix(share ? L"\\\\?\\UNC\\" : L"\\\\?\\");
    AutoArrayT<wchar_t> extended;
    extended.append(prefix.getData(), prefix.getLength());
    // The system takes the extended form literally: "/" is no separator there.
    for (std::size_t i = share ? 2 : 0; i < text.getLength(); ++i)
        extended.add(text[i] == L'/' ? L'\\' : text[i]);
    return String(extended);
}

String withoutExtendedPrefix(ConstStringT<wchar_t> name)
{
    // The longer prefix must be tested first, or "\\?\UNC\server\share" would match the shorter
    // one and come out as "UNC\server\share".
    if (startsWith(name, L"\\\\?\\UNC\\", 8))
        return String(L"\\\\" + ConstStringT<wchar_t>(name.getData() + 8, name.getLength() - 8));
    if (startsWith(name, L"\\\\?\\", 4))
        return String(name.getData() + 4, name.getLength() - 4);
    return String(name);
}

String fullPath(ConstStringT<wchar_t> name)
{
    if (name.getLength() == 0 || hasSystemPrefix(name))
        return String(name);
    String text(name);
    AutoArrayT<wchar_t> buffer;
    DWORD needed = GetFullPathNameW(text.cStr(), 0, nullptr, nullptr);
    // The path may change between the two calls (another thread's current folder): ask again then.
    for (int attempt = 0; needed != 0 && attempt < 3; ++attempt)
    {
        buffer.resize(needed, L'\0');
        const DWORD length = GetFullPathNameW(text.cStr(), needed, buffer.getData(), nullptr);
        if (length == 0)
            break;
        // On success the system returns the length without the terminator, otherwise the size it
        // needs with it. "C:\x" asks for 5 and then returns 4; a result of 5 or more means the
        // buffer was too small.
        if (length < needed)
            return String(buffer.getData(), length);
        needed = length;
    }
    return text;
}

String systemPath(ConstStringT<wchar_t> name)
{
    if (name.getLength() == 0 || hasSystemPrefix(name) || isConsoleName(name))
        return String(name);
    // fullPath can turn a device name such as "NUL" into "\\.\NUL"; extendedForm then leaves it as
    // it is.
    return extendedForm(fullPath(name).getConstStr());
}

String listedPath(ConstStringT<wchar_t> folder, ConstStringT<wchar_t> name)
{
    return joinPath(systemPath(folder).getConstStr(), name);
}

} // namespace Corvane
