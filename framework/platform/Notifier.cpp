#include "framework/platform/Notifier.h"

#include <windows.h>

#include "framework/platform/Thread.h"

namespace Corvane
{

Notifier::Notifier() : owner(&Thread::current()) {}

void Notifier::wakeUp(std::intptr_t v)
{
    // Once signalled, the waiting thread may return and end the notifier (often a local of its frame):
    // nothing of it is read after that.
    Thread* const thread = owner;
    value.store(v);
    signalled.store(true);
    thread->wakeUp(v);
}

} // namespace Corvane
