// The names of the files and the folder that the installer itself keeps in an installation folder: the
// state file, the source list, the elevated script and its log, and the folder of uninstall scripts.
#pragma once

namespace TrmSetup
{

inline constexpr const wchar_t* sourceListName = L"sources.inf";
inline constexpr const wchar_t* adminScriptName = L"adminInstall.bat";
inline constexpr const wchar_t* uninstallFolderName = L"uninstall";

inline constexpr const wchar_t* ownFileNames[] = {L"packages.inf", sourceListName, adminScriptName,
                                                  L"adminInstall.bat.log", uninstallFolderName};

} // namespace TrmSetup
