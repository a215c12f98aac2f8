// Objects that copy themselves onto the heap (clone) or into an IRuntimeAlloc (cloneInto). A copy placed
// into an allocator takes the ClonedObject form and returns its block to that allocator when deleted.
#pragma once

#include <cstddef>

#include "framework/core/DynObject.h"
#include "framework/core/IRuntimeAlloc.h"

namespace Corvane
{

class ICloneable
{
public:
    template <class T> class ClonedObject;

    virtual ~ICloneable() noexcept(false) {}
    // Bytes a copy needs in an allocator: the ClonedObject form rounded up, plus the owner word.
    virtual std::size_t getObjectSize() const = 0;
    virtual ICloneable* clone() const = 0;
    virtual ICloneable* cloneInto(IRuntimeAlloc& alloc) const = 0;

    // Helpers for implementations: getObjectSize and cloneInto of class T.
    template <class T> static std::size_t clonedObjectSize() noexcept;
    // Asks alloc for the block (owner-reporting form); a raising copy constructor gives the block back.
    template <class T> static T* cloneObjectInto(const T& source, IRuntimeAlloc& alloc);
};

template <class T> class ICloneable::ClonedObject : public T, public DynObject
{
public:
    explicit ClonedObject(const T& source) : T(source) {}

    using DynObject::operator new;
    using DynObject::operator delete;
};

template <class T> std::size_t ICloneable::clonedObjectSize() noexcept
{
    return DynObject::blockSize(sizeof(ClonedObject<T>));
}

template <class T> T* ICloneable::cloneObjectInto(const T& source, IRuntimeAlloc& alloc)
{
    return new (alloc) ClonedObject<T>(source);
}

} // namespace Corvane
