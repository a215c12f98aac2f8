// Conversions between UTF-16 and UTF-8 with the system's UTF-8 code page (and from UTF-16 to any code
// page); lengths are measured first, nothing else is done to the text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace TrmTools
{

std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);
// Characters the code page lacks become "?" (no best-fit look-alikes).
std::string wideToCodePage(std::wstring_view text, UINT codePage);

} // namespace TrmTools
