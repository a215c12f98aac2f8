// Test allocator that checks every block comes back with the size it was asked for.
#pragma once

#include <cstddef>
#include <map>
#include <new>

#include "framework/core/IRuntimeAlloc.h"

namespace CorvaneTest
{

// Mistakes are counted and not raised, since a dealloc often runs inside a destructor; the test
// compares the counters afterwards.
class CountingAlloc : public Corvane::IRuntimeAlloc
{
public:
    using IRuntimeAlloc::alloc;
    void* alloc(std::size_t size) override
    {
        ++allocCalls;
        lastAllocSize = size;
        // An empty request still gets a real block with an address of its own, but is recorded as
        // 0, so it must come back with size 0.
        void* block = ::operator new(size == 0 ? 1 : size);
        blocks[block] = size;
        return block;
    }
    void dealloc(void* block, std::size_t size) override
    {
        ++deallocCalls;
        lastDeallocSize = size;
        auto it = blocks.find(block);
        if (it == blocks.end())
        {
            // An unknown block is not released: it may be one that came back before, and deleting
            // it twice would corrupt the heap.
            ++unknownBlocks;
            return;
        }
        if (it->second != size)
            ++sizeMismatches;
        blocks.erase(it);
        ::operator delete(block);
    }
    ~CountingAlloc() override
    {
        // Releases what a test left outstanding.
        for (auto& b : blocks)
            ::operator delete(b.first);
    }

    std::size_t outstanding() const { return blocks.size(); }

    std::map<void*, std::size_t> blocks;
    int allocCalls = 0;
    int deallocCalls = 0;
    int sizeMismatches = 0;
    int unknownBlocks = 0;
    std::size_t lastAllocSize = 0;
    std::size_t lastDeallocSize = 0;
};

} // namespace CorvaneTest
