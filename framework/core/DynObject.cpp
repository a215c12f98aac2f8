/*
 * Allocates objects with a trailing owner word, from a given allocator or the global heap, so that
 * delete can tell where the block goes back.
 */
#include "framework/core/DynObject.h"

#include <new>

#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

void* DynObject::operator new(std::size_t size, const InAlloc& in)
{
    IRuntimeAlloc* owner = nullptr;
    void* block = in.alloc.alloc(blockSize(size), owner);
    ownerWord(block, size) = owner;
    // Placement delete receives no size from the language, so it is kept here to find the owner
    // word again.
    in.size = size;
    return block;
}

void* DynObject::operator new(std::size_t size)
{
    void* block = ::operator new(blockSize(size), std::nothrow);
    if (block == nullptr)
        throwOutOfMemoryException(CORVANE_LOC("Corvane::DynObject::operator new"), blockSize(size));
    ownerWord(block, size) = nullptr;
    return block;
}

void DynObject::operator delete(void* object, std::size_t size) noexcept
{
    if (object == nullptr)
        return;
    // The size must equal the one given to new: with 8-byte pointers, size 20 puts the word at
    // offset 24.
    IRuntimeAlloc* owner = ownerWord(object, size);
    if (owner != nullptr)
        owner->dealloc(object, blockSize(size));
    else
        ::operator delete(object);
}

void DynObject::operator delete(void* object, const InAlloc& in) noexcept
{
    operator delete(object, in.size);
}

} // namespace Corvane
