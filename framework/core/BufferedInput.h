// A byte reader on a stream or a named file through an embedded 4096-byte buffer. Callers read through
// getInput(); the composite owns the buffer, the buffer holds the stream.
#pragma once

#include "framework/core/IOBuffer.h"
#include "framework/core/IStreamOpener.h"
#include "framework/core/SeqFileInput.h"

namespace Corvane
{

class BufferedInput
{
public:
    explicit BufferedInput(const RefCntPtr<ISeqFileHandle>& handle)
        : buffer(handle), input(_intr::embed(buffer))
    {
    }
    // Opens the file for reading; an open failure passes to the caller unchanged.
    BufferedInput(IStreamOpener& files, const String& name)
        : BufferedInput(files.openSeqFile(name, IStreamOpener::modeRead, IStreamOpener::readFlags))
    {
    }
    // Opens the file for reading through the process's file service.
    explicit BufferedInput(const String& name) : BufferedInput(IStreamOpener::getDefault(), name) {}
    BufferedInput(const BufferedInput&) = delete;
    BufferedInput& operator=(const BufferedInput&) = delete;

    SeqFileInput& getInput() noexcept { return input; }

private:
    // Destroyed in reverse order: the input lets go of the buffer, then the buffer goes.
    IOBuffer<4096> buffer;
    SeqFileInput input;
};

} // namespace Corvane
