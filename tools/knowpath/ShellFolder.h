// Special-folder references: "#<number>\rest" names the Windows shell's special folder of that number
// (application data, program files, the desktop ...) followed by the rest of the text.
#pragma once

#include <string>

namespace TrmTools
{

// Replaces a leading "#<number>" by the folder's path (the shell creates a missing folder). Text without
// a leading "#" stays as it is. Throws std::runtime_error "unknown special folder <number>" when the
// shell has no such folder, then std::out_of_range "invalid string position" when there is no backslash.
void expandShellFolder(std::wstring& text);

} // namespace TrmTools
