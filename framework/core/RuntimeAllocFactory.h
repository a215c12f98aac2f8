// Node factory over an IRuntimeAlloc (the network listener's request map): each node is one block of the
// node's size, given back with the same size. The allocator stays its owner's; copies share the pointer.
#pragma once

#include <new>
#include <utility>

#include "framework/core/Exception.h"
#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/StdAlloc.h"

namespace Corvane
{

class RuntimeAllocFactory
{
public:
    // Without an allocator: the default allocator.
    explicit RuntimeAllocFactory(IRuntimeAlloc* alloc = nullptr) : m_alloc(&chooseAlloc(alloc)) {}
    RuntimeAllocFactory(const RuntimeAllocFactory&) = default;
    RuntimeAllocFactory& operator=(const RuntimeAllocFactory&) = delete;

    template <class T, class... Args> T* create(Args&&... args)
    {
        void* block = m_alloc->alloc(sizeof(T));
        try
        {
            return new (block) T(std::forward<Args>(args)...);
        }
        catch (...)
        {
            m_alloc->dealloc(block, sizeof(T));
            throw;
        }
    }

    template <class T> void destroy(T* object)
    {
        try
        {
            object->~T();
        }
        catch (...)
        {
            m_alloc->dealloc(object, sizeof(T));
            rethrowUnlessUnwinding();
            return;
        }
        m_alloc->dealloc(object, sizeof(T));
    }

private:
    IRuntimeAlloc* m_alloc;
};

} // namespace Corvane
