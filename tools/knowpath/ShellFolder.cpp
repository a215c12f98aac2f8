#include "tools/knowpath/ShellFolder.h"

#include <windows.h>

#include <shlobj.h>

#include <cwchar>
#include <stdexcept>

namespace TrmTools
{

void expandShellFolder(std::wstring& text)
{
    if (text.empty() || text[0] != L'#')
        return;
    const std::size_t backslash = text.find(L'\\');
    // As the runtime reads a number: leading blanks and a sign accepted, no digits give 0.
    const int number = static_cast<int>(std::wcstol(text.c_str() + 1, nullptr, 10));
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, number, TRUE))
        throw std::runtime_error("unknown special folder " + std::to_string(number));
    if (backslash == std::wstring::npos)
        throw std::out_of_range("invalid string position");
    text.replace(0, backslash, folder);
}

} // namespace TrmTools
