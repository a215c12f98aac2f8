// Runs functors on another thread: the narrow face of a message queue.
#pragma once

#include "framework/core/IMessage.h"

namespace Corvane
{

class IExecutor
{
public:
    using Functor = IMessage<void>;

    // Runs a copy of the functor on the executor's thread, later.
    virtual void execute(const Functor& functor) = 0;
    // wait: discards everything pending and returns once that is done (true). Without wait: true when
    // nothing is pending.
    virtual bool flush(bool wait) = 0;
    virtual ~IExecutor() noexcept(false) {}
};

} // namespace Corvane
