// A network address made by the network service: a list of resolved socket addresses, of which the first
// names the address (text form, comparison, port, raw bytes). Reference counted; the address owns its list.
// INetworkAddrEx is a second face of the same object, reached with getIfc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/IInterface.h"
#include "framework/core/RefCntObj.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/StringCore.h"

namespace Corvane
{

class INetworkAddress : public virtual RefCntObj, public virtual IInterface
{
public:
    // "host:port" of the first socket address: numbers, or names from the system when resolveNames is set.
    // Empty for an address without entries.
    virtual StringCore<char> asString(bool resolveNames) = 0;
    // True when both hold the same first socket address.
    virtual bool equalTo(INetworkAddress& other) = 0;
    // With no buffer: the length of the first socket address. Else copies min(size, length) bytes and
    // returns that count.
    virtual std::size_t getRawAddress(void* buffer, std::size_t size) = 0;
};

class INetworkAddrEx
{
public:
    // Lets a listening socket made from this address reuse a local address; always true.
    virtual bool setReuseAddr(bool reuse) = 0;
    // The port of the first entry for IPv4 and IPv6; -1 for another family or no entry.
    virtual std::int32_t getPort() = 0;
    virtual ~INetworkAddrEx() noexcept(false) {}
};

using NetworkAddressPtr = RefCntPtr<INetworkAddress>;

} // namespace Corvane
