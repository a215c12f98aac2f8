// The network layer's factory: addresses, TCP stream sources, datagram sources, event listeners.
// INetworkServicesIP is a second face of the same service (reached with getIfc) for the IP-specific forms.
// Texts are narrow and go to the system resolver unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/IInterface.h"
#include "framework/platform/INetworkAddress.h"
#include "framework/platform/INetworkDatagram.h"
#include "framework/platform/INetworkEventListener.h"
#include "framework/platform/INetworkStream.h"

namespace Corvane
{

// Family codes of the IP-specific operations: any other value acts like familyAny without its resolver flag.
enum NetworkFamily : std::uint32_t
{
    familyAny = 0,
    familyIPv4 = 1,
    familyIPv6 = 2
};

// Modes of createStreamSource: automatic listens for a passive (host-less) address and connects otherwise.
enum NetworkSourceMode : std::uint32_t
{
    sourceAutomatic = 0,
    sourceConnect = 1,
    sourceListen = 2
};

class INetworkServices : public virtual IInterface
{
public:
    // count: streams the source may deliver (-1 unlimited); waitTimeout: for a connection or a caller;
    // streamTimeout: given to every stream.
    virtual RefCntPtr<INetworkStreamSource> createStreamSource(INetworkAddress& address, std::uint32_t mode,
                                                               std::int32_t count, std::int32_t waitTimeout,
                                                               std::int32_t streamTimeout) = 0;
    virtual RefCntPtr<INetworkDatagramSource> createDatagramSource(std::uint32_t localPort,
                                                                   std::uint32_t defaultWait) = 0;
    // One entry copying a raw socket address.
    virtual NetworkAddressPtr createAddr(const void* bytes, std::size_t length) = 0;
    // Host "0" is the local host; an empty host is the passive wildcard address.
    virtual NetworkAddressPtr createAddr(ConstStringT<char> host, ConstStringT<char> port) = 0;
    // "host:port", "[host]:port" or a bare host with the default port; "0" is the local host.
    virtual NetworkAddressPtr createAddr(ConstStringT<char> text, std::uint32_t defaultPort) = 0;
    // A text with a port number would otherwise pick the raw form.
    NetworkAddressPtr createAddr(const char* text, std::uint32_t defaultPort) = delete;
    virtual NetworkEventListenerPtr createEventListener() = 0;
    // Raises: this platform has no waiting objects.
    virtual INetworkWaitingObject* createWaitingObject() = 0;
};

class INetworkServicesIP
{
public:
    virtual NetworkAddressPtr createAddr(ConstStringT<char> host, ConstStringT<char> port,
                                         std::uint32_t family) = 0;
    virtual NetworkAddressPtr createAddr(ConstStringT<char> text, std::uint32_t defaultPort,
                                         std::uint32_t family) = 0;
    // True when no IPv6 socket could be made at start-up.
    [[nodiscard]] virtual bool isIPv4Only() = 0;
    // "127.0.0.1" for IPv4, "::1" for IPv6, the preferred family's text for any other code.
    virtual ConstStringT<char> getLocalHostText(std::uint32_t family) = 0;
    virtual ~INetworkServicesIP() noexcept(false) {}
};

} // namespace Corvane
