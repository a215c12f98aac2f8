/*
 * Opens a UDP socket for IPv6 and IPv4 traffic and hands out the datagram objects that use it.
 * Receiving waits on the socket, builds a datagram in the source's allocator and lets that
 * datagram fetch its own bytes. Sending starts from an empty datagram, with or without a peer.
 * Every datagram is built with a reference to its source, so the socket, the allocator and the id
 * counter are shared by all of them.
 */
#include "framework/platform/WindowsNetDgamSource.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <charconv>
#include <cstdint>

#include "framework/platform/NetworkExceptions.h"
#include "framework/platform/SocketCalls.h"
#include "framework/platform/WindowsNetAddress.h"
#include "framework/platform/WindowsNetDatagram.h"

namespace Corvane
{

WindowsNetDgamSource::WindowsNetDgamSource(std::uint32_t localPort, std::uint32_t defaultWait)
    : resource(createDatagramSocket(localPort), defaultWait)
{
}

WindowsNetDgamSource::~WindowsNetDgamSource() noexcept(false) = default;

SocketHandle WindowsNetDgamSource::createDatagramSocket(std::uint32_t localPort)
{
    static const char* const site = "Corvane::WindowsNetDgamSource::createDatagramSocket";
    SOCKET socket = INVALID_SOCKET;
    if (localPort != 0)
    {
        char port[16];
        // One byte is held back for the terminator that getaddrinfo needs; a 32-bit number has at
        // most 10 digits, so it fits.
        const std::size_t length =
            static_cast<std::size_t>(std::to_chars(port, port + sizeof port - 1, localPort).ptr - port);
        port[length] = 0;
        addrinfo hints;
        // A null host with AI_PASSIVE and AF_INET6 resolves to the IPv6 wildcard address, so the
        // bind covers all local interfaces.
        ZeroMemory(&hints, sizeof hints);
        hints.ai_flags = AI_PASSIVE;
        hints.ai_family = AF_INET6;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* entries = nullptr;
        const int result = getaddrinfo(nullptr, port, &hints, &entries);
        if (result != 0)
            throw NetworkResolveError(CORVANE_LOC(site), static_cast<std::uint32_t>(result),
                                      String(L":") + String(port, length));
        socket = ::socket(entries->ai_family, SOCK_DGRAM, entries->ai_protocol);
        std::uint32_t error = socket == INVALID_SOCKET ? SocketCalls::lastError() : 0;
        if (socket != INVALID_SOCKET)
        {
            // Before the bind: the option cannot change on a bound socket, and IPv4 senders need it off.
            SocketCalls::setIPv6Only(socket, false);
            if (bind(socket, entries->ai_addr, static_cast<int>(entries->ai_addrlen)) == SOCKET_ERROR)
            {
                // Saved before closesocket, which may replace the thread's last socket error.
                error = SocketCalls::lastError();
                closesocket(socket);
                socket = INVALID_SOCKET;
            }
        }
        freeaddrinfo(entries);
        if (socket == INVALID_SOCKET)
            throw NetworkPortOpenException(CORVANE_LOC(site), localPort, error);
    }
    else
    {
        socket = ::socket(AF_INET6, SOCK_DGRAM, 0);
        if (socket == INVALID_SOCKET)
            throw NetworkPortOpenException(CORVANE_LOC(site), 0, SocketCalls::lastError());
        SocketCalls::setIPv6Only(socket, false);
    }
    SocketCalls::setNotInheritable(socket);
    // receive relies on this: after a wait that ended without data, the receiving call fails at
    // once instead of blocking the thread.
    SocketCalls::setNonBlocking(socket, true);
    return socket;
}

// An installed handler replaces the resource's own wait, and receive goes through it too.
std::uint32_t WindowsNetDgamSource::wait(std::uint32_t waitBits, std::int32_t timeout)
{
    if (INetworkWaitingObject* handler = resource.getWaitHandler())
        return handler->wait(waitBits, timeout);
    return resource.wait(waitBits, timeout);
}

RefCntPtr<WindowsNetDatagram> WindowsNetDgamSource::makeDatagram()
{
    // The class deletes its own operator new, so raw memory is taken first and the global
    // placement form builds in it. If the constructor throws, there is no datagram to give the
    // memory back, and the handler below does it.
    void* memory = datagrams.allocFor<WindowsNetDatagram>();
    try
    {
        return RefCntPtr<WindowsNetDatagram>(::new (memory) WindowsNetDatagram(*this));
    }
    catch (...)
    {
        datagrams.free(memory);
        throw;
    }
}

void WindowsNetDgamSource::freeDatagram(void* memory)
{
    datagrams.free(memory);
}

// Counts up from nextId and skips -1: after -2 the stored value becomes -1, which the following
// call turns into 0. Setting -1 through setNextId therefore also yields 0.
std::int32_t WindowsNetDgamSource::takeId()
{
    if (nextId == -1)
        nextId = 0;
    const std::int32_t id = nextId;
    // After the largest value the count wraps to the smallest (two's complement), never to -1.
    nextId = id == INT32_MAX ? INT32_MIN : id + 1;
    return id;
}

NetworkDatagramPtr WindowsNetDgamSource::receive()
{
    // The result is not looked at: if nothing arrived, receiveFrom reports it as an error.
    wait(0, getTimeout());
    RefCntPtr<WindowsNetDatagram> datagram = makeDatagram();
    datagram->receiveFrom(resource.getSocket());
    return NetworkDatagramPtr(datagram);
}

NetworkDatagramPtr WindowsNetDgamSource::createDatagram(INetworkAddress& address)
{
    RefCntPtr<WindowsNetDatagram> datagram = makeDatagram();
    datagram->setPeer(address);
    return NetworkDatagramPtr(datagram);
}

NetworkDatagramPtr WindowsNetDgamSource::createDatagram()
{
    return NetworkDatagramPtr(makeDatagram());
}

} // namespace Corvane
