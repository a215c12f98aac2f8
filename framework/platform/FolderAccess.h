// Who may change a folder besides SYSTEM and the Administrators: what an elevated run checks before it runs
// what a folder holds. Reads security descriptors; owns nothing.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

// What a folder is to the files an elevated run executes: the folder that holds them, or one of its parents.
enum class FolderRole
{
    // Any change counts: adding, changing or deleting entries, deleting the folder, changing its rights or
    // owner. Entries that only the folders and files made in it inherit count too (the run's files are made
    // there).
    holder,
    // Only what takes the entry below away or puts another in its place: deleting entries (delete-child),
    // deleting the folder itself, changing its rights or owner. Adding entries does not, and entries that
    // only what is made below inherits do not apply to the folder.
    parent,
};

// True when the descriptor lets an account other than SYSTEM, the Administrators, the system's installer
// service or the account named by trusted (a SID text; empty for none) change the folder as the role says:
// a descriptor without an access list, an owner outside them (an owner may change the rights), or an
// allowing entry for another account with such rights. Entries for the creator owner and group are left out:
// they give those rights to whoever makes an entry below, on that entry only. A reparse point (a junction, a
// link, a mount point) is led elsewhere by whoever may write its data or its attributes: in either role,
// those rights count too.
bool othersMayChange(const void* descriptor, ConstStringT<wchar_t> trusted,
                     FolderRole role = FolderRole::holder, bool reparsePoint = false);

// The same for an existing folder, its descriptor read from the system (a link is followed); true also when
// the folder cannot be opened or its descriptor cannot be read. An entry whose attributes cannot be read
// counts as a reparse point.
bool othersMayChangeFolder(ConstStringT<wchar_t> path, ConstStringT<wchar_t> trusted,
                           FolderRole role = FolderRole::holder);

// The first of the folder and its parents that others may change, the folder in the holder role and each
// parent in the parent role; empty when none. Both the path as named (each entry as itself, a link with its
// own descriptor and the rights that retarget it) and the folder's final path (where a link leads) are walked
// up to their roots.
String firstFolderOthersMayChange(ConstStringT<wchar_t> path, ConstStringT<wchar_t> trusted);

} // namespace Corvane
