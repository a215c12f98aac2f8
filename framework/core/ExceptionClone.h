// Copy operations shared by every concrete exception class: throwCopy, clone, cloneInto, getObjectSize.
// A concrete class puts CORVANE_EXCEPTION_COPIES(ClassName) in its public section.
#pragma once

#include <cstddef>

#include "framework/core/DynObject.h"
#include "framework/core/Exception.h"
#include "framework/core/ICloneable.h"
#include "framework/core/IRuntimeAlloc.h"

namespace Corvane::_intr
{

// True when Exception is a plain (non-virtual, unambiguous) base of T.
template <class T>
concept HasPlainExceptionBase = requires(Exception* e)
{
    // A pointer cast down from a virtual or ambiguous base does not compile, so the requirement
    // fails quietly and the concept is false instead of stopping the build.
    static_cast<T*>(e);
};

// Works for any exception class T and is a friend of Exception because copyExceptionPart is
// protected. The result points at the Exception part of a ClonedObject, so deleting it through the
// virtual destructor gives the block back to alloc.
template <class T> Exception* cloneExceptionInto(const T& src, IRuntimeAlloc& alloc)
{
    // If T's copy constructor raises here, the block is already returned and there is nothing to
    // undo.
    T* copy = ICloneable::cloneObjectInto(src, alloc);
    if constexpr (!HasPlainExceptionBase<T>)
    {
        // With a virtual base the most derived class builds it, and that is ClonedObject, whose
        // constructor names only T. Without this step the clone would lose its location and
        // reason.
        try
        {
            // The virtual Exception part of a combined class is built by default in the clone.
            static_cast<Exception&>(*copy).copyExceptionPart(src);
        }
        catch (...)
        {
            // The virtual destructor selects the operator delete of ClonedObject, so the block
            // returns to alloc and not to the global heap.
            delete copy;
            throw;
        }
    }
    return copy;
}

} // namespace Corvane::_intr

// Cls must be the class that holds the macro: a subclass without its own line would be thrown and
// cloned as Cls, losing its added part.
#define CORVANE_EXCEPTION_COPIES(Cls)                                                                        \
    [[noreturn]] void throwCopy() const override                                                             \
    {                                                                                                        \
        throw Cls(*this);                                                                                    \
    }                                                                                                        \
    ::Corvane::Exception* clone() const override                                                             \
    {                                                                                                        \
        return new Cls(*this);                                                                               \
    }                                                                                                        \
    ::Corvane::Exception* cloneInto(::Corvane::IRuntimeAlloc& alloc) const override                          \
    {                                                                                                        \
        return ::Corvane::_intr::cloneExceptionInto<Cls>(*this, alloc);                                      \
    }                                                                                                        \
    std::size_t getObjectSize() const override                                                               \
    {                                                                                                        \
        return ::Corvane::ICloneable::clonedObjectSize<Cls>();                                               \
    }
