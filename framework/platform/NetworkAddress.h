// A network address by value: one reference to an address of the network service, empty or set.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/platform/INetworkAddress.h"

namespace Corvane
{

class NetworkAddress
{
public:
    NetworkAddress() = default;
    // Resolves host and port with the network service ("0" is the local host); NetworkResolveError.
    NetworkAddress(ConstStringT<char> host, ConstStringT<char> port);

    [[nodiscard]] bool isEmpty() const { return address.isNull(); }
    [[nodiscard]] const NetworkAddressPtr& get() const { return address; }
    INetworkAddress* operator->() const { return address.get(); }
    INetworkAddress& operator*() const { return *address; }

private:
    NetworkAddressPtr address;
};

} // namespace Corvane
