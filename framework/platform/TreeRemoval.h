// Removal that follows no link, for folders where other accounts may create entries (the temporary folder
// of SYSTEM): every entry is opened as itself (never through a junction or symbolic link) and deleted
// through that handle, a link is deleted as a link, a folder is checked to be the one its parent's listing
// showed before anything below it is touched, and the folders on the way are held open so that nobody can
// move or replace them meanwhile. Read-only entries lose that attribute before they are deleted.
#pragma once

#include "framework/core/ConstStringT.h"

namespace Corvane
{

// Whose folder trees removeTree takes.
enum class TreeOwner
{
    anyone,
    // The folder's owner is the current account (the token's user, or the owner it gives what it creates).
    currentAccount,
};

// Removes the folder at path (a name given by the user) and everything below it. False, with nothing
// removed, when owner asks for the current account's trees and the folder belongs to another account.
// Everything that can go goes; then the first failure is raised as FileDeletionException naming the entry
// (the folder itself, an entry below it, or the folder when it is a link or no folder).
bool removeTree(ConstStringT<wchar_t> path, TreeOwner owner);

// Deletes the link at target (a text for system calls) as a link, never what it points to: opened as
// itself and deleted only when the handle shows a reparse point. Raises FileDeletionException named name.
void removeLink(ConstStringT<wchar_t> target, ConstStringT<wchar_t> name);

} // namespace Corvane
