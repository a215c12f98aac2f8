// Opening a file that another program may hold for a while without sharing it (a virus scanner, a backup
// agent, another run appending to it): the open is tried again until a wait has passed.
#pragma once

#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"

namespace Corvane
{

// True for the system errors of an open refused because another program holds the file (a sharing or a
// lock violation).
bool isHeldByAnotherProgram(std::uint32_t errorNr);

// The file service's openSeqFile; while it fails because another program holds the file, or because the
// file is being deleted and another program's handle keeps it until that is closed (access denied, and not
// even its attributes can be read), it is tried again every 20 ms until waitMs have passed, and then that
// FileOpenError leaves. Every other error leaves at once.
RefCntPtr<ISeqFileHandle> openSeqFileWhenFree(ConstStringT<wchar_t> name, unsigned int mode,
                                              unsigned int flags, std::int32_t waitMs);

} // namespace Corvane
