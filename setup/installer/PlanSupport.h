// What plan execution, downloads and package scripts share: the installer's own path that scripts call
// back through, the size and digest check of an archive, the working folder of a child and the removal of
// temporary folders.
#pragma once

#include <cstdint>

#include "framework/core/String.h"
#include "setup/packages/TempFld_t.h"

namespace TrmSetup
{

// The running program's full file name (the application's, else the module's).
Corvane::String installerProgramPath();

// The form of folder to start a child in: its short form when only that fits the system's limit for a
// working folder, else the folder itself (which the start then refuses when it does not fit either).
Corvane::String workingFolderForm(const Corvane::String& folder);

// Removes a temporary folder. One that cannot go now (a program that a script started still runs in it) is
// logged and left for the clean-up of ended runs; either way this object lets it go.
void removeOrLeave(TempFld_t& folder);

// Reads the file once and compares its length and MD5 digest with the declared ones, with the errors and
// records of a download (the size and integrity mismatch errors name the path).
void checkArchive(const Corvane::String& path, std::uint64_t size, const Corvane::String& md5);

} // namespace TrmSetup
