// Base of objects that can be placed into an IRuntimeAlloc and freed back to it. Such an object carries
// one owner word after its own bytes (at its size rounded up to a pointer): the allocator that supplied
// the block, or null when the block came from the global heap.
//   T* p = new (alloc) T(...);   // block from alloc, freed to it by delete
#pragma once

#include <cstddef>

#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/SizeArith.h"

namespace Corvane
{

class DynObject
{
public:
    // Placement argument of the allocator form; remembers the object size for the placement counterpart.
    struct InAlloc
    {
        InAlloc(IRuntimeAlloc& a) noexcept : alloc(a), size(0) {}
        IRuntimeAlloc& alloc;
        mutable std::size_t size;
    };

    // Bytes of the block of an object of the given size: the size rounded up to a pointer, plus the owner
    // word.
    static std::size_t blockSize(std::size_t objectSize) noexcept
    {
        return _intr::roundToPointer(objectSize) + sizeof(IRuntimeAlloc*);
    }
    static IRuntimeAlloc*& ownerWord(void* object, std::size_t objectSize) noexcept
    {
        return *reinterpret_cast<IRuntimeAlloc**>(static_cast<unsigned char*>(object) +
                                                  _intr::roundToPointer(objectSize));
    }

    static void* operator new(std::size_t size, const InAlloc& in);
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;
    // Called when a constructor raises during creation in an allocator: the block goes back to its owner.
    static void operator delete(void* object, const InAlloc& in) noexcept;
};

} // namespace Corvane
