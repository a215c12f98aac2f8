// Writing a repository file (the state file, a repository index) whole or not at all: the text goes
// through a buffer into a temporary file that replaces the file only when the writer returned.
#pragma once

#include "framework/core/IOBuffer.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/FileOpenError.h"
#include "framework/platform/WindowsFileService.h"

namespace TrmSetup
{

// Calls write(stream); an error leaves the file at path as it was. A file that cannot be opened is named
// as path (not as the temporary file that failed to open: the one the user knows).
template <class Write> void writeCommitted(const Corvane::String& path, Write&& write)
{
    using Corvane::IFileIOServices;
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> file;
    try
    {
        file = Corvane::getFileService().openSeqFile(
            path, IFileIOServices::fileOpenWrite,
            IFileIOServices::openCreate | IFileIOServices::openTruncate | IFileIOServices::commitOnClose);
    }
    catch (const Corvane::FileOpenError& e)
    {
        throw Corvane::FileOpenError(e.getLocation(), e.getErrorNr(), path);
    }
    {
        Corvane::RefCntPtr<Corvane::ISeqFileHandle> buffered(new Corvane::IOBuffer<4096>(file));
        write(buffered);
        buffered->flush();
    }
    file->flush();
}

} // namespace TrmSetup
