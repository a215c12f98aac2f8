/*
 * Appends as many bytes as still fit: with capacity 8 and written 6, a 5-byte write copies 2 and
 * returns 2.
 */
#include "framework/core/SeqOutputBuffer.h"

#include <cstring>

namespace Corvane
{

std::size_t SeqOutputBuffer::write(const void* buffer, std::size_t size)
{
    const std::size_t room = capacity - written;
    const std::size_t n = size < room ? size : room;
    // memcpy needs valid pointers even for zero bytes.
    if (n != 0)
        std::memcpy(area + written, buffer, n);
    written += n;
    return n;
}

} // namespace Corvane
