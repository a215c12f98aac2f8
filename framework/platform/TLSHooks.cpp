/*
 * Routes requests for the thread-local table and the slot allocator through two replaceable
 * function pointers, which start out at lazily built single-thread objects. TLSSlot objects take
 * and return their indexes by the same route.
 */
#include "framework/platform/TLSHooks.h"

#include "framework/core/LazyInit.h"
#include "framework/core/StdAlloc.h"
#include "framework/platform/TLSAllocator.h"
#include "framework/platform/TLSTable.h"

namespace Corvane
{

namespace
{

// Set at compile time, so a TLSSlot built by a static initialiser in another source file finds a
// working hook whatever the order of initialisation.
constinit TLSTableHook tableHook = &singleThreadTLS;
constinit TLSAllocatorHook allocatorHook = &singleThreadTLSAllocator;

} // namespace

ITLSTable& singleThreadTLS()
{
    static constinit LazySingleton<TLSTable<StdAlloc>> table;
    return table.get();
}

ITLSAllocator& singleThreadTLSAllocator()
{
    static constinit LazySingleton<TLSAllocator> allocator;
    return allocator.get();
}

ITLSTable& getTLS()
{
    return tableHook();
}

ITLSAllocator& getTLSAllocator()
{
    return allocatorHook();
}

TLSTableHook getTLSHook()
{
    return tableHook;
}

TLSTableHook setTLSHook(TLSTableHook hook)
{
    TLSTableHook previous = tableHook;
    tableHook = hook;
    return previous;
}

TLSAllocatorHook getTLSAllocatorHook()
{
    return allocatorHook;
}

TLSAllocatorHook setTLSAllocatorHook(TLSAllocatorHook hook)
{
    TLSAllocatorHook previous = allocatorHook;
    allocatorHook = hook;
    return previous;
}

TLSSlot::TLSSlot() : index(getTLSAllocator().alloc()) {}

TLSSlot::~TLSSlot()
{
    // A destructor is noexcept by default, so an exception leaving it would end the program.
    try
    {
        getTLSAllocator().free(index);
    }
    catch (...)
    {
    }
}

} // namespace Corvane
