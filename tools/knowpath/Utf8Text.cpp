#include "tools/knowpath/Utf8Text.h"

#include <windows.h>

namespace TrmTools
{

std::wstring utf8ToWide(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string wideToUtf8(std::wstring_view text)
{
    return wideToCodePage(text, CP_UTF8);
}

std::string wideToCodePage(std::wstring_view text, UINT codePage)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // No best fit: a character the code page lacks must not turn into a look-alike (a full-width quotation
    // mark into a real one). UTF-8 and a few other code pages take no flags and no default character.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    const char* fallback = "?";
    int length = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, fallback, nullptr);
    if (length == 0)
    {
        flags = 0;
        fallback = nullptr;
        length = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, fallback, nullptr);
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), size, bytes.data(), length, fallback, nullptr);
    return bytes;
}

} // namespace TrmTools
