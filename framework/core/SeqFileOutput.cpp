/*
 * Pushes bytes into a handle that may accept fewer than offered. writeFully does the looping and
 * reports a short count, and the two blockWrite forms turn that count into an exception or a
 * result.
 */
#include "framework/core/SeqFileOutput.h"

#include <typeinfo>

#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

std::size_t writeFully(const void* buffer, ISeqFileHandle& handle, std::size_t count)
{
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    std::size_t remaining = count;
    while (remaining != 0)
    {
        const std::size_t n = handle.write(p, remaining);
        // A handle that accepts nothing would otherwise keep this loop running forever.
        if (n == 0)
            break;
        p += n;
        remaining -= n;
    }
    // For count 10 and writes that take 4, 3 and then 0, remaining is 3 and the result 7.
    return count - remaining;
}

void SeqFileOutput::write(unsigned char byte)
{
    if (handle->write(&byte, 1) == 0)
        throwWriteIteratorNoSpace(CORVANE_LOC("Corvane::SeqFileOutput::write"), typeid(unsigned char));
}

void SeqFileOutput::blockWrite(const unsigned char* buffer, std::size_t count)
{
    if (writeFully(buffer, *handle, count) < count)
        throwWriteIteratorNoSpace(CORVANE_LOC("Corvane::SeqFileOutput::blockWrite"), typeid(unsigned char));
}

std::size_t SeqFileOutput::blockWrite(const unsigned char* buffer, std::size_t count, bool exact)
{
    const std::size_t n = writeFully(buffer, *handle, count);
    // Without exact the caller must compare the result with count to notice a short write.
    if (n < count && exact)
        throwWriteIteratorNoSpace(CORVANE_LOC("Corvane::SeqFileOutput::blockWrite"), typeid(unsigned char));
    return n;
}

} // namespace Corvane
