#include "setup/packages/FolderPath.h"

#include <windows.h>

#include "framework/core/AsciiCase.h"
#include "framework/core/AutoArrayT.h"
#include "framework/platform/PathSeparators.h"
#include "setup/packages/PathSeparator.h"

using namespace Corvane;

namespace TrmSetup
{

bool isRootFolder(const String& folder)
{
    const wchar_t* text = folder.getData();
    std::size_t length = folder.getLength();
    while (length > 0 && isPathSeparator(text[length - 1]))
        --length;
    if (length == 0)
        return true;
    if (length == 2 && text[1] == L':')
        return true;
    if (length > 2 && isPathSeparator(text[0]) && isPathSeparator(text[1]))
    {
        // \\server\share (or \\?\C:, or the long form \\?\UNC\server\share): at most one separator after
        // the server part.
        std::size_t start = 2;
        if (length >= 8 && (text[2] == L'?' || text[2] == L'.') && isPathSeparator(text[3]) &&
            equalsAsciiNoCase(ConstStringT<wchar_t>(text + 4, 3), L"UNC") && isPathSeparator(text[7]))
            start = 8;
        std::size_t separators = 0;
        for (std::size_t i = start; i < length; ++i)
            if (isPathSeparator(text[i]))
                ++separators;
        if (separators <= 1)
            return true;
    }
    return false;
}

String makeAbsoluteFolder(const String& folder)
{
    if (folder.isEmpty() || isUrl(folder))
        return folder;
    const DWORD needed = GetFullPathNameW(folder.cStr(), 0, nullptr, nullptr);
    if (needed == 0)
        return folder;
    AutoArrayT<wchar_t> full;
    full.resize(needed, L'\0');
    const DWORD length = GetFullPathNameW(folder.cStr(), needed, full.getData(), nullptr);
    if (length == 0 || length >= needed)
        return folder;
    return String(full.getData(), length);
}

} // namespace TrmSetup
