/*
 * Hands out slot indexes, reusing returned ones before raising a counter, which keeps the tables
 * indexed by them short. The second allocator runs another one's alloc and free inside a critical
 * section.
 */
#include "framework/platform/TLSAllocator.h"

#include <windows.h>

namespace Corvane
{

std::uint32_t TLSAllocator::alloc()
{
    if (freed.hasItems())
        return freed.output();
    return counter++;
}

void TLSAllocator::free(std::uint32_t index)
{
    // With counter at 5, freeing 4 lowers it to 4, while freeing 2 keeps that index for a later
    // alloc. An index at or above the counter is ignored.
    if (index + 1 == counter)
        --counter;
    else if (index < counter)
        freed.input(index);
}

std::int32_t TLSAllocator::maxIndex() const
{
    // Gives -1 while counter is 0, so the result plus one is the number of records a table needs.
    return static_cast<std::int32_t>(counter) - 1;
}

static_assert(sizeof(CRITICAL_SECTION) <= 64);

MTTLSAllocator::MTTLSAllocator(ITLSAllocator& t) : target(t)
{
    InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

MTTLSAllocator::~MTTLSAllocator() noexcept(false)
{
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

std::uint32_t MTTLSAllocator::alloc()
{
    CRITICAL_SECTION* cs = reinterpret_cast<CRITICAL_SECTION*>(section);
    EnterCriticalSection(cs);
    try
    {
        const std::uint32_t index = target.alloc();
        LeaveCriticalSection(cs);
        return index;
    }
    catch (...)
    {
        LeaveCriticalSection(cs);
        throw;
    }
}

void MTTLSAllocator::free(std::uint32_t index)
{
    CRITICAL_SECTION* cs = reinterpret_cast<CRITICAL_SECTION*>(section);
    EnterCriticalSection(cs);
    try
    {
        target.free(index);
    }
    catch (...)
    {
        LeaveCriticalSection(cs);
        throw;
    }
    LeaveCriticalSection(cs);
}

std::int32_t MTTLSAllocator::maxIndex() const
{
    return target.maxIndex();
}

} // namespace Corvane
