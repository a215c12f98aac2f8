// Waits for socket readiness on behalf of any thread: a request names a network resource, the wait bits, a
// timeout and an object to wake with the ready bits, with 0 when the timeout passes, or with -1 when the
// listener goes. Neither the resource nor the waiter is owned: both must outlive their registration.
#pragma once

#include <cstdint>

#include "framework/core/RefCntObj.h"
#include "framework/core/RefCntPtr.h"
#include "framework/platform/INetworkResource.h"
#include "framework/platform/IWaitingObject.h"

namespace Corvane
{

class INetworkEventListener : public virtual RefCntObj
{
public:
    struct Request
    {
        INetworkResource* resource;
        IWaitingObject* waiter;
        // Wait bits; 0 removes every registration of the resource's socket.
        std::uint32_t waitBits;
        // Milliseconds, -1 without limit.
        std::int32_t timeout;
    };

    // A removal returns once the socket's registrations are gone; other requests return at once.
    virtual void sendRequest(const Request& request) = 0;
    virtual ~INetworkEventListener() noexcept(false) {}
};

using NetworkEventListenerPtr = RefCntPtr<INetworkEventListener>;

} // namespace Corvane
