// Heap allocator with object factories: Factory<T> creates with the global new and destroys through the
// virtual destructor and the global delete. Used by RefCntPtr and the lists.
#pragma once

#include <utility>

#include "framework/core/StdAlloc.h"

namespace Corvane
{

class StdFactory : public StdAlloc
{
public:
    template <class T> struct Factory
    {
        template <class... Args> static T* create(Args&&... args)
        {
            return new T(std::forward<Args>(args)...);
        }
        static void destroy(T* object) { delete object; }
    };
};

} // namespace Corvane
