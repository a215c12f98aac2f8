// The in-use file remover: deletes a file or a folder tree as far as it can and gives what stays (a file
// in use, the folders holding it) a leftover name for a later run; or, in leftovers-only mode, deletes only
// such leftovers below a folder. It never descends into junctions or symbolic links and deletes them only as
// links. The path given is the user's; the names found below it are used as found (a trailing dot or blank
// stays). Each step is reported as a line of UTF-8 text on the caller's output stream.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/ConstStringT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "setup/installer/EraseNameRandom_t.h"

namespace TrmSetup
{

// One entry of the remover's work queue or deferred folder list.
struct PathQueueItem_t
{
    PathQueueItem_t(const Corvane::String& entryPath, bool top) : path(entryPath), isTop(top) {}

    Corvane::String path;
    // Only the path the caller gave.
    bool isTop;
};

// One run on path; true when something was left behind (kept or given a leftover name).
bool removeFilesAndFolders(EraseNameRandom_t& generator, bool leftoversOnly,
                           const Corvane::RefCntPtr<Corvane::ISeqFileHandle>& output,
                           const Corvane::String& path);

// What a leftovers-only run on folder would remove, in the order it would: the files as the walk finds them,
// then the leftover-named folders, deepest first. Each as its path relative to folder, names as found (empty
// for folder itself, when its own name is a leftover name). Links are left out; entries that cannot be read
// are passed over. Nothing is removed or printed.
std::vector<Corvane::String> leftoversBelow(const Corvane::String& folder);

// Whether a folder entry with these attributes and reparse tag is a link (a junction or a symbolic link,
// removed as an entry of its own and never entered): name-surrogate reparse points are, and those whose tag
// the system does not tell; cloud-file placeholders and other reparse points are real folders.
bool isLinkEntry(std::uint32_t attributes, std::uint32_t reparseTag);

// Raises an error for a path that a full removal must never be given: empty, a drive or share root, "."
// or "..".
void checkRemovablePath(Corvane::ConstStringT<wchar_t> path);

} // namespace TrmSetup
