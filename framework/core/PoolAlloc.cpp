#include "framework/core/PoolAlloc.h"

#include <new>

namespace Corvane
{

PoolAlloc::~PoolAlloc()
{
    for (SList<Block, 8>* list : {&freeList, &retired})
        while (Block* block = list->pop())
            toHeap(block);
}

void* PoolAlloc::alloc(std::size_t size)
{
    if (size < minBlockSize)
        size = minBlockSize;
    while (Block* block = freeList.pop())
    {
        if (block->size >= size)
            return &block->next;
        retired.push(block);
    }
    // Every new block has the largest size asked so far; a lost race only changes later sizes.
    const std::size_t most = largest.load(std::memory_order_relaxed);
    Block* block = fromHeap(size > most ? size : most);
    if (size > most)
        largest.store(size, std::memory_order_relaxed); // only once the heap has given the block
    return &block->next;
}

void PoolAlloc::dealloc(void* block, std::size_t)
{
    freeList.push(reinterpret_cast<Block*>(static_cast<char*>(block) - headerSize));
}

PoolAlloc::Block* PoolAlloc::fromHeap(std::size_t size)
{
    if (size > static_cast<std::size_t>(-1) - headerSize)
        throw std::bad_alloc(); // the header would wrap the size: the heap cannot give this either
    Block* block = static_cast<Block*>(::operator new(headerSize + size));
    block->size = size;
    return block;
}

void PoolAlloc::toHeap(Block* block) noexcept
{
    ::operator delete(block);
}

} // namespace Corvane
