// Allocator interface of objects that remember where their memory came from (string buffers, clones, pools).
// A block always goes back to the allocator that reported itself as its owner, with the size that was asked
// for.
#pragma once

#include <cstddef>

namespace Corvane
{

class IRuntimeAlloc
{
public:
    // Allocates and reports the allocator that owns the block (the one to give it back to).
    virtual void* alloc(std::size_t size, IRuntimeAlloc*& owner)
    {
        owner = this;
        return alloc(size);
    }
    virtual void* alloc(std::size_t size) = 0;
    // Callers always pass the size they allocated.
    virtual void dealloc(void* block, std::size_t size) = 0;
    // Kind of the allocator: 0 by default, 3 for the heap allocator. Informative only.
    virtual unsigned int getAllocKind() const { return 0; }
    virtual ~IRuntimeAlloc() {}
};

} // namespace Corvane
