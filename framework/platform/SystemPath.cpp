#include "framework/platform/SystemPath.h"

#include <windows.h>

#include "framework/core/AsciiCase.h"
#include "framework/core/AutoArrayT.h"
#include "framework/platform/PathSeparators.h"

namespace Corvane
{

namespace
{

bool startsWith(ConstStringT<wchar_t> text, const wchar_t* prefix, std::size_t length)
{
    if (text.getLength() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] != prefix[i])
            return false;
    return true;
}

// "\\?\..." and "\\.\..." go to the system unchanged.
bool isDevicePath(ConstStringT<wchar_t> name)
{
    return startsWith(name, L"\\\\?\\", 4) || startsWith(name, L"\\\\.\\", 4) ||
           startsWith(name, L"\\??\\", 4);
}

// "CONIN$" and "CONOUT$" name the console, which older systems do not make full as a device.
bool isConsoleName(ConstStringT<wchar_t> name)
{
    return equalsAsciiNoCase(name, L"CONIN$") || equalsAsciiNoCase(name, L"CONOUT$");
}

} // namespace

String fullPath(ConstStringT<wchar_t> name)
{
    if (name.getLength() == 0 || isDevicePath(name))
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
        if (length < needed)
            return String(buffer.getData(), length);
        needed = length;
    }
    return text;
}

String systemPath(ConstStringT<wchar_t> name)
{
    if (name.getLength() == 0 || isDevicePath(name) || isConsoleName(name))
        return String(name);
    String full = fullPath(name);
    if (isDevicePath(full.getConstStr()))
        return full;
    // The extended form takes the text literally: no trailing separator but a drive root's.
    std::size_t length = full.getLength();
    while (length > 3 && isPathSeparator(full.getData()[length - 1]))
        --length;
    if (length != full.getLength())
        full = String(full.getData(), length);
    const ConstStringT<wchar_t> text = full.getConstStr();
    if (text.getLength() >= 3 && text[1] == L':' && isPathSeparator(text[2]))
        return String(L"\\\\?\\" + full);
    if (text.getLength() >= 3 && isPathSeparator(text[0]) && isPathSeparator(text[1]) &&
        !isPathSeparator(text[2]))
        return String(L"\\\\?\\UNC\\" + ConstStringT<wchar_t>(text.getData() + 2, text.getLength() - 2));
    return full;
}

String withoutExtendedPrefix(ConstStringT<wchar_t> name)
{
    if (startsWith(name, L"\\\\?\\UNC\\", 8))
        return String(L"\\\\" + ConstStringT<wchar_t>(name.getData() + 8, name.getLength() - 8));
    if (startsWith(name, L"\\\\?\\", 4))
        return String(name.getData() + 4, name.getLength() - 4);
    return String(name);
}

String shortPathForm(ConstStringT<wchar_t> name)
{
    const String extended = systemPath(name);
    const DWORD needed = GetShortPathNameW(extended.cStr(), nullptr, 0);
    if (needed != 0)
    {
        AutoArrayT<wchar_t> buffer;
        buffer.resize(needed, L'\0');
        const DWORD length = GetShortPathNameW(extended.cStr(), buffer.getData(), needed);
        if (length != 0 && length < needed)
            return withoutExtendedPrefix(ConstStringT<wchar_t>(buffer.getData(), length));
    }
    return withoutExtendedPrefix(extended.getConstStr());
}

bool fitsWorkingFolder(ConstStringT<wchar_t> folder)
{
    const String full = fullPath(folder);
    std::size_t length = full.getLength();
    while (length > 1 && isPathSeparator(full.getData()[length - 1]))
        --length;
    return length <= workingFolderLimit;
}

} // namespace Corvane
