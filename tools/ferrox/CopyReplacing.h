// Copying files over targets that may be in use: a target that cannot be overwritten is moved aside to a
// leftover name in its folder ("~~erase~<ticks>~<process id>~<n>.$$$"), the copy is made again, and the
// leftover is deleted when it can be (else a leftovers-only run of the remover clears it later). Every
// step is reported as a line on standard output; failures raise ErrNoWithDescException.
#pragma once

#include <string>

namespace TrmTools
{

// Copies source to target (targetFolder + the file's name; targetFolder ends with a backslash). When the
// second copy fails too, the moved target gets its name back before the error leaves.
void copyReplacing(const std::wstring& source, const std::wstring& target, const std::wstring& targetFolder);

// Copies every file that the pattern (wildcards allowed) matches into targetFolder: folders are skipped, a
// pattern without matches copies nothing.
void copyMatches(const std::wstring& pattern, const std::wstring& targetFolder);

} // namespace TrmTools
