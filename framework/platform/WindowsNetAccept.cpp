/*
 * Listens on a local TCP address and turns each accepted connection into a WindowsNetStream. The
 * socket is created, bound and listening before the constructor body runs; getNext then waits,
 * accepts, wraps the new socket and records the caller's address. The count of remaining streams
 * limits getNext and hasItems, and -1 means no limit. The service is held by reference and must
 * outlive this object.
 */
#include "framework/platform/WindowsNetAccept.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "framework/core/ThrowHelpers.h"
#include "framework/platform/NetworkExceptions.h"
#include "framework/platform/SocketCalls.h"
#include "framework/platform/WindowsNetAddress.h"
#include "framework/platform/WindowsNetService.h"
#include "framework/platform/WindowsNetStream.h"

namespace Corvane
{

WindowsNetAccept::WindowsNetAccept(WindowsNetAddress& address, std::int32_t count, std::int32_t wait,
                                   std::int32_t timeout, WindowsNetService& owner)
    : listening(createListenSocket(address)), remaining(count), waitTimeout(wait), streamTimeout(timeout),
      service(owner)
{
}

// The handler field is cleared first, and the handler goes to detachAndClose together with the
// socket.
WindowsNetAccept::~WindowsNetAccept() noexcept(false)
{
    INetworkWaitingObject* handler = waitingObject;
    waitingObject = nullptr;
    SocketCalls::setNonBlocking(listening, false);
    SocketCalls::detachAndClose(handler, &listening, 1);
}

SocketHandle WindowsNetAccept::createListenSocket(WindowsNetAddress& address)
{
    static const char* const site = "Corvane::WindowsNetAccept::createListenSocket";
    const addrinfo* entry = address.getEntries();
    if (entry == nullptr)
        throw NetworkInvalidAddressException(CORVANE_LOC(site), &address);
    // An address without a port yields -1, which is reported as 0 in the exceptions below.
    const std::int32_t port = address.getPort();
    const std::uint32_t portNumber = port < 0 ? 0 : static_cast<std::uint32_t>(port);
    const SOCKET socket = ::socket(entry->ai_family, SOCK_STREAM, entry->ai_protocol);
    if (socket == INVALID_SOCKET)
        throw NetworkPortOpenException(CORVANE_LOC(site), portNumber, SocketCalls::lastError());
    SocketCalls::setNotInheritable(socket);
    // The option affects only a later bind, so it has to be set before that call. The same holds
    // for the IPv6-only setting.
    if (address.getReuseAddr())
    {
        const DWORD on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    }
    // With a non-blocking socket, accept in getNext returns at once even if the caller has gone
    // away between the wait and the accept.
    SocketCalls::setNonBlocking(socket, true);
    if (entry->ai_family == AF_INET6)
        SocketCalls::setIPv6Only(socket, (entry->ai_flags & WindowsNetAddress::flagDualStack) == 0);
    if (bind(socket, entry->ai_addr, static_cast<int>(entry->ai_addrlen)) == SOCKET_ERROR)
    {
        // The error code is read before the close, because closing the socket can overwrite it.
        const std::uint32_t error = SocketCalls::lastError();
        SocketCalls::close(socket);
        throw NetworkPortOpenException(CORVANE_LOC(site), portNumber, error);
    }
    if (listen(socket, 0x7FFFFFFF) == SOCKET_ERROR)
    {
        const std::uint32_t error = SocketCalls::lastError();
        SocketCalls::close(socket);
        throw NetworkIOError(CORVANE_LOC(site), error, String(L"Listen on socket failed"));
    }
    return socket;
}

std::uint32_t WindowsNetAccept::wait(std::uint32_t, std::int32_t timeout)
{
    return SocketCalls::waitFor(listening, waitReadable, timeout, "Corvane::WindowsNetAccept::wait", __LINE__,
                                L"select");
}

NetworkStreamPtr WindowsNetAccept::getNext()
{
    static const char* const site = "Corvane::WindowsNetAccept::getNext";
    if (remaining == 0)
        throwIteratorNoMoreItems(CORVANE_LOC(site), typeid(NetworkStreamPtr));
    // Neither result is checked: after a timeout accept is still called, and its error becomes the
    // exception.
    if (waitingObject != nullptr)
        waitingObject->wait(0, waitTimeout);
    else
        wait(0, getTimeout());
    unsigned char peer[256];
    int peerLength = sizeof peer;
    const SOCKET socket = accept(listening, reinterpret_cast<sockaddr*>(peer), &peerLength);
    if (socket == INVALID_SOCKET)
        throw NetworkIOError(CORVANE_LOC(site), SocketCalls::lastError(), String(L"accept has failed"));
    SocketCalls::setNotInheritable(socket);
    NetworkStreamPtr stream;
    // Until the stream exists nothing else owns the accepted socket, so a failed construction must
    // close it here.
    try
    {
        stream = NetworkStreamPtr(new WindowsNetStream(socket, streamTimeout));
    }
    catch (...)
    {
        SocketCalls::close(socket);
        throw;
    }
    peerAddress = service.createAddr(peer, static_cast<std::size_t>(peerLength));
    // Counted only after everything above has succeeded, so a failed call uses up no item. A count
    // of 2 goes to 1 and then 0, after which getNext throws; -1 stays as it is.
    if (remaining != -1)
        --remaining;
    return stream;
}

// Asks the system once and keeps the answer. After a bind to port 0 this shows the port the system
// picked, which the address given to the constructor does not.
NetworkAddressPtr WindowsNetAccept::getLocalAddress()
{
    if (localAddress.isNull())
    {
        unsigned char local[28];
        int length = sizeof local;
        if (getsockname(listening, reinterpret_cast<sockaddr*>(local), &length) == SOCKET_ERROR)
            length = 0;
        localAddress = service.createAddr(local, static_cast<std::size_t>(length));
    }
    return localAddress;
}

} // namespace Corvane
