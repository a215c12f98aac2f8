// A datagram source: one UDP socket (an IPv6 socket open to IPv4 traffic too) that receives datagrams and
// makes empty ones to send. Its datagrams live in its own cluster allocator and each keeps the source
// alive; the source owns its socket.
#pragma once

#include <cstdint>

#include "framework/core/ClusterFactory.h"
#include "framework/core/StdFactory.h"
#include "framework/platform/INetworkDatagram.h"
#include "framework/platform/WindowsSocketResource.h"

namespace Corvane
{

class WindowsNetDatagram;

class WindowsNetDgamSource : public INetworkDatagramSource, public INetworkSocket
{
public:
    // Port 0: a socket the system binds on its first send. NetworkResolveError or NetworkPortOpenException.
    WindowsNetDgamSource(std::uint32_t localPort, std::uint32_t defaultWait);
    WindowsNetDgamSource(const WindowsNetDgamSource&) = delete;
    WindowsNetDgamSource& operator=(const WindowsNetDgamSource&) = delete;
    // The datagram allocator goes first (its leak check names datagrams still allocated), then the socket.
    ~WindowsNetDgamSource() noexcept(false) override;

    std::uint32_t getDefaultWait() override { return waitReadable; }
    void setWaitHandler(INetworkWaitingObject* handler) override { resource.setWaitHandler(handler); }
    void setTimeout(std::int32_t timeout) override { resource.setTimeout(timeout); }
    [[nodiscard]] std::int32_t getTimeout() override { return resource.getTimeout(); }
    std::uint32_t wait(std::uint32_t waitBits, std::int32_t timeout) override;

    // Waits with the source's timeout, then receives one datagram; NetworkIOError "recvfrom failed" (after
    // a wait that ended without data: the would-block error).
    NetworkDatagramPtr receive() override;
    // NetworkInvalidAddressException for an address of another kind or longer than a datagram's peer.
    NetworkDatagramPtr createDatagram(INetworkAddress& address) override;
    NetworkDatagramPtr createDatagram() override;
    void setNextId(std::int32_t id) override { nextId = id; }

    SocketHandle getSocket(std::uint32_t index) override
    {
        return index == 0 ? resource.getSocket() : noSocket;
    }

    // For the datagrams: the next id (never -1) and the return of their memory.
    std::int32_t takeId();
    void freeDatagram(void* memory);

private:
    static SocketHandle createDatagramSocket(std::uint32_t localPort);
    RefCntPtr<WindowsNetDatagram> makeDatagram();

    WindowsSocketResource resource;
    ClusterFactory<StdFactory, CFTraits> datagrams;
    std::int32_t nextId = 1;
};

} // namespace Corvane
