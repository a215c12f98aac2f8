// Both directions of a connection through one embedded 2048-byte buffer, with a reader and a writer on it.
// The composite keeps its own reference to the connection besides the buffer's.
#pragma once

#include "framework/core/IOBuffer.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/SeqFileOutput.h"

namespace Corvane
{

class BufferedStream
{
public:
    explicit BufferedStream(const RefCntPtr<ISeqFileHandle>& connection)
        : connection(connection), buffer(connection), input(_intr::embed(buffer)), output(&buffer)
    {
    }
    BufferedStream(const BufferedStream&) = delete;
    BufferedStream& operator=(const BufferedStream&) = delete;

    SeqFileInput& getInput() noexcept { return input; }
    SeqFileOutput& getOutput() noexcept { return output; }

private:
    // Destroyed in reverse order: output, input, then the buffer (which flushes), then the connection.
    RefCntPtr<ISeqFileHandle> connection;
    IOBuffer<2048> buffer;
    SeqFileInput input;
    SeqFileOutput output;
};

} // namespace Corvane
