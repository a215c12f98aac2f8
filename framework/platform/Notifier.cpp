#include "framework/platform/Notifier.h"

#include <windows.h>

#include "framework/platform/Thread.h"

namespace Corvane
{

Notifier::Notifier() : owner(&Thread::current()) {}

void Notifier::wakeUp(std::intptr_t v)
{
    value = v;
    MemoryBarrier();
    signalled = true;
    owner->wakeUp(v);
}

} // namespace Corvane
