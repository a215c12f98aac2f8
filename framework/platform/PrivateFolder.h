// Folders that only SYSTEM, the Administrators and the folder's owner may change: the tools and unpack
// folders under the temporary folder, whose programs run with the installer's rights, and the installation
// folder, whose scripts later runs execute.
#pragma once

#include "framework/core/ConstStringT.h"

namespace Corvane
{

// The access list of such a folder (SDDL): protected from the parent's, full control for SYSTEM, the
// Administrators and the owner, inherited by everything made below it.
inline constexpr wchar_t privateFolderAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)";

// The same for a folder whose programs every user runs: every user may also read and execute.
inline constexpr wchar_t programFolderAccess[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)(A;OICI;FRFX;;;BU)";

// Creates the folder with that access list. False when it cannot be made; the system's last error tells
// why (ERROR_ALREADY_EXISTS for a name that is taken).
bool createPrivateFolder(const wchar_t* path, const wchar_t* access = privateFolderAccess) noexcept;

// Creates the folder and its missing parents, each with the access list. True when the folder was made
// here, false when it was there already; FolderCreationException naming the folder when one cannot be made.
bool createPrivateFolders(ConstStringT<wchar_t> path, const wchar_t* access);

} // namespace Corvane
