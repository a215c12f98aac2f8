// Folders that only SYSTEM, the Administrators and the folder's owner may change: the tools and unpack
// folders under the temporary folder, whose programs run with the installer's rights.
#pragma once

namespace Corvane
{

// The access list of such a folder (SDDL): protected from the parent's, full control for SYSTEM, the
// Administrators and the owner, inherited by everything made below it.
inline constexpr wchar_t privateFolderAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)";

// Creates the folder with that access list. False when it cannot be made; the system's last error tells
// why (ERROR_ALREADY_EXISTS for a name that is taken).
bool createPrivateFolder(const wchar_t* path) noexcept;

} // namespace Corvane
