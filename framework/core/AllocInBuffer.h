// Bump allocator over a caller's buffer (the buffer stays the caller's). Blocks are pointer-aligned, so
// clones with virtual tables can be placed in it; freeing the top block gives its room back.
#pragma once

#include <cstddef>

#include "framework/core/IRuntimeAlloc.h"

namespace Corvane
{

class AllocInBuffer : public IRuntimeAlloc
{
public:
    AllocInBuffer(void* buffer, std::size_t size) noexcept;

    // Reports itself as the owner.
    void* alloc(std::size_t size, IRuntimeAlloc*& owner) override;
    // A block that does not fit raises AllocatorLimitException (requested, bytes still free); nothing
    // changes.
    void* alloc(std::size_t size) override;
    // The top block, or one that reaches the top, is taken back with everything above it; others are ignored.
    void dealloc(void* block, std::size_t size) override;

    std::size_t getUsed() const noexcept { return used; }
    std::size_t getSize() const noexcept { return bufferSize; }

private:
    unsigned char* buffer;
    std::size_t used;
    std::size_t bufferSize;
};

} // namespace Corvane
