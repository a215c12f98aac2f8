// TCP: a connected stream (a sequential stream over a socket, each transfer waiting with the stream's
// timeout), and the sources that deliver them one after another, by connecting or by accepting.
// Sources and streams are reference counted; a stream owns its socket.
#pragma once

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/platform/INetworkAddress.h"
#include "framework/platform/INetworkResource.h"

namespace Corvane
{

class INetworkStream : public ISeqFileHandle, public INetworkResource
{
};

using NetworkStreamPtr = RefCntPtr<INetworkStream>;

class INetworkStreamSource : public INetworkResource, public virtual RefCntObj
{
public:
    // True while the source may deliver another stream.
    [[nodiscard]] virtual bool hasItems() = 0;
    // The next stream; IteratorNoMoreItems once the count is used up.
    virtual NetworkStreamPtr getNext() = 0;
    // The target (connecting) or the latest caller (listening).
    virtual NetworkAddressPtr getPeerAddress() = 0;
    // Empty (connecting) or the bound address of the listening socket.
    virtual NetworkAddressPtr getLocalAddress() = 0;
};

} // namespace Corvane
