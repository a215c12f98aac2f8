// Writing a repository file (the state file, a repository index) whole or not at all: the text goes
// through a buffer into a temporary file that replaces the file only when the writer returned.
#pragma once

#include "framework/core/IOBuffer.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/WindowsFileService.h"

namespace TrmSetup
{

// Calls write(stream); an error leaves the file at path as it was.
template <class Write> void writeCommitted(const Corvane::String& path, Write&& write)
{
    using Corvane::IFileIOServices;
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> file = Corvane::getFileService().openSeqFile(
        path, IFileIOServices::fileOpenWrite,
        IFileIOServices::openCreate | IFileIOServices::openTruncate | IFileIOServices::commitOnClose);
    {
        Corvane::RefCntPtr<Corvane::ISeqFileHandle> buffered(new Corvane::IOBuffer<4096>(file));
        write(buffered);
        buffered->flush();
    }
    file->flush();
}

} // namespace TrmSetup
