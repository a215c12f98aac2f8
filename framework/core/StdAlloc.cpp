#include "framework/core/StdAlloc.h"

#include "framework/core/LazyInit.h"

namespace Corvane
{

void* StdAlloc::alloc(std::size_t size)
{
    return AllocatedMemory<unsigned char>::makeAlloc(size);
}

void StdAlloc::dealloc(void* block, std::size_t)
{
    ::operator delete(block);
}

StdAlloc& StdAlloc::getInstance()
{
    // Never registered for clean-up: late destructors still free their strings into it.
    static constinit LazySingleton<StdAlloc, false> record;
    return record.get();
}

namespace
{
IRuntimeAlloc* defaultAlloc = nullptr;
}

IRuntimeAlloc& getDefaultAlloc()
{
    IRuntimeAlloc* a = defaultAlloc;
    if (a == nullptr)
    {
        // Every thread that finds it null stores the same instance.
        a = &StdAlloc::getInstance();
        defaultAlloc = a;
    }
    return *a;
}

} // namespace Corvane
