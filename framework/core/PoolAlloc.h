// Allocator that keeps the blocks given back to it on a lock-free list and hands them out again.
// The pool owns every block it ever took from the heap and frees them all when it is destroyed;
// blocks still handed out then are lost, so they must come back first.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/SList.h"

namespace Corvane
{

class PoolAlloc : public IRuntimeAlloc
{
public:
    // A heap block: its usable size, then the usable part, whose first word links the block while it is free.
    struct Block
    {
        std::size_t size;
        Block* next;
    };
    static constexpr std::size_t headerSize = offsetof(Block, next);
    static constexpr std::size_t minBlockSize = sizeof(Block*);

    PoolAlloc() noexcept = default;
    PoolAlloc(const PoolAlloc&) = delete;
    PoolAlloc& operator=(const PoolAlloc&) = delete;
    ~PoolAlloc() override;

    void* alloc(std::size_t size) override;
    void dealloc(void* block, std::size_t size) override;

    // Usable size of a block handed out by a pool.
    static std::size_t blockSize(const void* block) noexcept
    {
        return reinterpret_cast<const Block*>(static_cast<const char*>(block) - headerSize)->size;
    }

private:
    static Block* fromHeap(std::size_t size);
    static void toHeap(Block* block) noexcept;

    SList<Block, 8> freeList;
    // Blocks found too small on the free list. Another thread may still read their link, so they go back
    // to the heap only with the pool.
    SList<Block, 8> retired;
    std::atomic<std::size_t> largest{0};
};

template <> struct SListItemName<PoolAlloc::Block>
{
    static std::string get() { return "struct Corvane::PoolAlloc::Block"; }
};

} // namespace Corvane
