/*
 * The destructor detaches only what this object attached, so a Thread the calling thread already
 * had stays bound.
 */
#include "framework/platform/AttachedThread.h"

namespace Corvane
{

AttachedThread::AttachedThread(IRuntimeAlloc* alloc, bool registerWithMaster)
    : attached(attach(alloc, registerWithMaster))
{
}

AttachedThread::~AttachedThread() noexcept(false)
{
    if (attached)
        detachContext();
}

} // namespace Corvane
