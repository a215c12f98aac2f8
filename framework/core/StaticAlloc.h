// Allocator policy with a fixed inline buffer of N items and nothing else: a container never holds more
// than N items; asking for more raises AllocatorLimitException.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "framework/core/RaiseSite.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

template <std::size_t N> class StaticAlloc
{
public:
    template <class T> class AllocatedMemory
    {
    public:
        AllocatedMemory() noexcept {}
        // Storage for count items: more than N raises (requested count, N available).
        AllocatedMemory(std::size_t count, const AllocatedMemory&)
        {
            if (count > N)
            {
                static const char* const fn =
                    _intr::memberFunctionName(typeid(AllocatedMemory), "AllocatedMemory");
                throwAllocatorLimitException(CORVANE_LOC(fn), count, N, typeid(StaticAlloc));
            }
        }
        AllocatedMemory(const AllocatedMemory&) = delete;
        AllocatedMemory& operator=(const AllocatedMemory&) = delete;

        T* data() const noexcept { return reinterpret_cast<T*>(const_cast<unsigned char*>(buffer)); }
        static constexpr std::size_t capacity() noexcept { return N; }
        bool growInPlace(std::size_t) noexcept { return false; }
        bool isInline() const noexcept { return true; }
        bool moveTo(AllocatedMemory&) noexcept { return false; }

    private:
        alignas(T) unsigned char buffer[N * sizeof(T)];
    };
};

} // namespace Corvane
