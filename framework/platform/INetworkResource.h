// What the network objects (streams, stream sources, datagram sources) share: waiting for readiness with a
// timeout, and the socket handles behind them. Timeouts are milliseconds: -1 without limit, 0 polls.
#pragma once

#include <cstdint>

#include "framework/core/IInterface.h"

namespace Corvane
{

// A socket handle of the socket library; noSocket when there is none.
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle noSocket = ~SocketHandle(0);

// Wait bits of every wait and of its result.
enum NetworkWaitBits : std::uint32_t
{
    waitReadable = 1,
    waitWritable = 2,
    waitExceptional = 4
};

// An optional object that takes over a resource's waits; the resource detaches it before closing its
// socket. Not owned by the resource.
class INetworkWaitingObject
{
public:
    // The wait bits that became ready, 0 when the timeout ran out.
    virtual std::uint32_t wait(std::uint32_t waitBits, std::int32_t timeout) = 0;
    virtual void detach() = 0;
    virtual ~INetworkWaitingObject() noexcept(false) {}
};

class INetworkResource : public virtual IInterface
{
public:
    // The wait bits that mean the resource is ready for its next step.
    virtual std::uint32_t getDefaultWait() = 0;
    virtual void setWaitHandler(INetworkWaitingObject* handler) = 0;
    virtual void setTimeout(std::int32_t timeout) = 0;
    [[nodiscard]] virtual std::int32_t getTimeout() = 0;
    // The wait bits that became ready, 0 when the timeout ran out.
    virtual std::uint32_t wait(std::uint32_t waitBits, std::int32_t timeout) = 0;
};

// The socket handles of a resource, by index.
class INetworkSocket
{
public:
    // noSocket when the resource has none at that index.
    virtual SocketHandle getSocket(std::uint32_t index) = 0;
    virtual ~INetworkSocket() noexcept(false) {}
};

} // namespace Corvane
