// Node factory of the containers: the copies of one factory form a ring and share one cluster allocator, made
// by the first allocation through any member and destroyed (with its leak check) by the last member to go.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "framework/core/ClusterAllocator.h"
#include "framework/core/Exception.h"
#include "framework/core/SharedResource.h"

namespace Corvane
{

// Names the factory kind.
struct CFTraits
{
};

template <class BlockFactory, class Traits> class ClusterFactory : public SharedResource
{
public:
    ClusterFactory() noexcept = default;
    // The copy joins the source's ring and shares its allocator.
    ClusterFactory(const ClusterFactory& source) noexcept : SharedResource(source), m_alloc(source.m_alloc) {}
    ClusterFactory& operator=(const ClusterFactory&) = delete;

    ~ClusterFactory() noexcept(false)
    {
        ClusterAllocator::Core* alloc = isShared() ? nullptr : m_alloc;
        m_alloc = nullptr;
        if (!alloc)
            return;
        // The ring is left in the base's destructor, also when the leak check raises.
        delete alloc;
    }

    // One slot of sizeof(T) bytes.
    template <class T> void* allocFor()
    {
        if (!m_alloc)
            makeAllocator<sizeof(T)>();
        return m_alloc->alloc();
    }
    // Gives a slot back; false when it is no slot of this ring's allocator.
    bool free(void* p) { return m_alloc && m_alloc->free(p); }

    template <class T, class... Args> T* create(Args&&... args)
    {
        void* slot = allocFor<T>();
        try
        {
            return new (slot) T(std::forward<Args>(args)...);
        }
        catch (...)
        {
            free(slot);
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
            free(object);
            rethrowUnlessUnwinding();
            return;
        }
        free(object);
    }

    [[nodiscard]] ClusterAllocator::Core* getAllocator() const { return m_alloc; }

private:
    template <std::size_t N> void makeAllocator()
    {
        auto* alloc = new ClusterAllocator::Allocator<static_cast<int>(N), AvlTreeNodeTraits, BlockFactory>();
        m_alloc = alloc;
        forEachOther([alloc](SharedResource& member)
                     { static_cast<ClusterFactory&>(member).m_alloc = alloc; });
    }

    ClusterAllocator::Core* m_alloc = nullptr;
};

} // namespace Corvane
