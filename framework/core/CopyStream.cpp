/*
 * Moves bytes from input to output through the caller's scratch area, chunk by chunk.
 */
#include "framework/core/CopyStream.h"

#include "framework/core/SeqFileOutput.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

int copyStream(ISeqFileHandle& output, ISeqFileHandle& input, void* scratch)
{
    for (;;)
    {
        // A read shorter than the chunk does not end the loop; zero does.
        const std::size_t n = input.read(scratch, copyStreamChunk);
        if (n == 0)
            return 0;
        if (writeFully(scratch, output, n) != n)
            throwWriteIteratorNoSpace(CORVANE_LOC("Corvane::SeqFileOutput::blockWrite"),
                                      typeid(unsigned char));
    }
}

} // namespace Corvane
