// Something a synchronisation point can wake: a thread, or a notifier that records the wake-up for its
// thread.
#pragma once

#include <cstdint>

namespace Corvane
{

class IWaitingObject
{
public:
    virtual void wakeUp(std::intptr_t value) = 0;
    virtual ~IWaitingObject() noexcept(false) {}
};

} // namespace Corvane
