/*
 * Builds, runs and disposes of queued messages. An ExecMsg and its functor copy share one
 * allocation, so creation and release must handle that block as a whole, while a FlushMsg acts on
 * the queue it was attached to.
 */
#include "framework/platform/QueueMessages.h"

#include <cstdint>
#include <new>

#include "framework/core/SizeArith.h"

#include "framework/platform/MsgQueue.h"
#include "framework/platform/ThreadExceptionHook.h"

namespace Corvane
{

AbstractMsg* const AbstractMsg::endOfList = reinterpret_cast<AbstractMsg*>(std::uintptr_t(1));

AbstractMsg::~AbstractMsg() noexcept(false)
{
    // Unlinked first; releasing the next message may run its destructor, which passes the release
    // on down the chain.
    AbstractMsg* rest = next;
    next = nullptr;
    if (rest != endOfList)
        release(rest);
}

namespace
{

// Rounded up to a multiple of 16 so that the functor copy starts aligned within the block: 72
// would become 80.
constexpr std::size_t messageRoom = (sizeof(ExecMsg) + 15) & ~std::size_t(15);

} // namespace

ExecMsg* ExecMsg::create(const IMessage<void>& functor, IRuntimeAlloc& allocator)
{
    const std::size_t size = _intr::addSize(messageRoom, functor.getObjectSize());
    void* block = allocator.alloc(size);
    try
    {
        return ::new (block) ExecMsg(allocator, size, functor);
    }
    catch (...)
    {
        allocator.dealloc(block, size);
        throw;
    }
}

ExecMsg::ExecMsg(IRuntimeAlloc& allocator, std::size_t size, const IMessage<void>& source)
    : origin(&allocator), blockSize(size),
      tail(reinterpret_cast<unsigned char*>(this) + messageRoom, size - messageRoom),
      functor(static_cast<IMessage<void>*>(source.cloneInto(tail)))
{
}

ExecMsg::~ExecMsg() noexcept(false)
{
    delete functor;
}

void ExecMsg::release()
{
    // Copied out because the members are gone once the destructor has run, and the block is given
    // back even if that throws.
    IRuntimeAlloc* const allocator = origin;
    const std::size_t size = blockSize;
    try
    {
        this->~ExecMsg();
    }
    catch (...)
    {
        allocator->dealloc(this, size);
        throw;
    }
    allocator->dealloc(this, size);
}

void ExecMsg::run()
{
    try
    {
        (*functor)();
    }
    catch (...)
    {
        passToThreadExceptionHook(CORVANE_LOC("Corvane::ExecMsg::run"));
    }
}

void FlushMsg::attach(MsgQueue& target)
{
    queue = &target;
    reset();
    cancelled = false;
}

void FlushMsg::run()
{
    queue->cancelAll();
}

} // namespace Corvane
