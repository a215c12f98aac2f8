// Conversions between UTF-16 and UTF-8 with the system's UTF-8 code page; nothing else is done to the text.
#pragma once

#include <string>
#include <string_view>

namespace TrmTools
{

std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);

} // namespace TrmTools
