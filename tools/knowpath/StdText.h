// Text for the standard streams of the small tools: UTF-16 to a console (WriteConsoleW); to a file or
// pipe in the console's output code page, the one a batch script's "for /f" decodes it with (the ANSI
// code page when the process has no console). A "\n" not preceded by "\r" is written as CR LF.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace TrmTools
{

// stream: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE. Write failures are ignored.
void writeStdText(DWORD stream, std::wstring_view text);

// "Error: " and the message on standard error (no line end is added).
void writeError(std::wstring_view message);

// The bytes text takes in a file or pipe: the code page's encoding with CR LF line ends.
std::string encodeForCodePage(std::wstring_view text, UINT codePage);

} // namespace TrmTools
