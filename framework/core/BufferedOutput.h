// A byte writer on a stream through an embedded 4096-byte buffer; its destruction writes out what is pending
// (so a file is complete once the composite is gone). Callers write through getOutput().
#pragma once

#include "framework/core/IOBuffer.h"
#include "framework/core/SeqFileOutput.h"

namespace Corvane
{

class BufferedOutput
{
public:
    explicit BufferedOutput(const RefCntPtr<ISeqFileHandle>& handle)
        : buffer(handle), output(_intr::embed(buffer))
    {
    }
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;

    SeqFileOutput& getOutput() noexcept { return output; }

private:
    // Destroyed in reverse order: the output lets go of the buffer, then the buffer flushes and goes.
    IOBuffer<4096> buffer;
    SeqFileOutput output;
};

} // namespace Corvane
