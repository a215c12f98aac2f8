// UDP: a datagram source (one socket) and its datagrams. A datagram holds the payload it arrived with
// (read side) and the payload to send (write side) and remembers its peer, so an answer is written into
// the received datagram and sent back. Each datagram keeps its source alive.
#pragma once

#include <cstdint>

#include "framework/core/IRndFileHandle.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/platform/INetworkAddress.h"
#include "framework/platform/INetworkResource.h"

namespace Corvane
{

class INetworkDatagram : public ISeqFileHandle, public IRndFileHandle
{
public:
    using IRndFileHandle::read;
    using IRndFileHandle::write;
    using ISeqFileHandle::read;
    using ISeqFileHandle::write;

    // Empty when the datagram has no peer.
    virtual NetworkAddressPtr getPeerAddress() = 0;
    [[nodiscard]] virtual bool isFrom(INetworkAddress& address) = 0;
    // Sends the payload to send to the peer, then forgets the peer.
    virtual void send() = 0;
    virtual void sendTo(INetworkAddress& address) = 0;
    virtual void clearPeerAddress() = 0;
    // The read position of the received payload back to 0.
    virtual void rewind() = 0;
    // The payload to send becomes empty.
    virtual void clearOutput() = 0;
    // The number the source gave this datagram when first asked.
    virtual std::int32_t getId() = 0;
};

using NetworkDatagramPtr = RefCntPtr<INetworkDatagram>;

class INetworkDatagramSource : public INetworkResource, public virtual RefCntObj
{
public:
    // The next datagram; waits with the source's timeout first.
    virtual NetworkDatagramPtr receive() = 0;
    virtual NetworkDatagramPtr createDatagram(INetworkAddress& address) = 0;
    virtual NetworkDatagramPtr createDatagram() = 0;
    // The number the next getId of a new datagram takes.
    virtual void setNextId(std::int32_t id) = 0;
};

} // namespace Corvane
