/*
 * Thin wrappers turn Winsock calls into functions on plain handles, with three ways to report
 * failure: the option setters drop the result, the two queries fold it into their return value,
 * and the readiness wait raises. Closing accepts the "no socket" value, so cleanup code can pass
 * handles that were never opened.
 */
#include "framework/platform/SocketCalls.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "framework/platform/NetworkExceptions.h"

namespace Corvane::SocketCalls
{

std::uint32_t lastError()
{
    return static_cast<std::uint32_t>(WSAGetLastError());
}

void close(SocketHandle socket)
{
    if (socket != noSocket)
        closesocket(socket);
}

void detachAndClose(INetworkWaitingObject* handler, const SocketHandle* sockets, std::size_t count)
{
    // The detach comes first so that the waiting object lets go while the handles are still open.
    // If it raises, the sockets are closed before the exception travels on, so no handle leaks.
    try
    {
        if (handler != nullptr)
            handler->detach();
    }
    catch (...)
    {
        for (std::size_t i = 0; i < count; ++i)
            close(sockets[i]);
        throw;
    }
    for (std::size_t i = 0; i < count; ++i)
        close(sockets[i]);
}

void setNonBlocking(SocketHandle socket, bool nonBlocking)
{
    u_long mode = nonBlocking ? 1 : 0;
    ioctlsocket(socket, FIONBIO, &mode);
}

void setNotInheritable(SocketHandle socket)
{
    // A Winsock socket is also a kernel handle, which is why the general handle call accepts it.
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

void setIPv6Only(SocketHandle socket, bool only)
{
    DWORD value = only ? 1 : 0;
    setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&value), sizeof value);
}

std::uint32_t pendingError(SocketHandle socket)
{
    int error = 0;
    int length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call reports 0 for the same failure. When the
    // query itself fails, its own error is returned instead.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return lastError();
    return static_cast<std::uint32_t>(error);
}

std::size_t waitingBytes(SocketHandle socket)
{
    u_long count = 0;
    if (ioctlsocket(socket, FIONREAD, &count) != 0)
        return 0;
    return count;
}

std::uint32_t waitFor(SocketHandle socket, std::uint32_t waitBits, std::int32_t timeout, const char* site,
                      int line, const wchar_t* description)
{
    fd_set sets[3];
    fd_set* used[3] = {};
    // Bit 0 selects the read set, bit 1 the write set and bit 2 the exception set. With waitBits
    // 5, the write set stays null and select ignores it.
    for (int i = 0; i < 3; ++i)
    {
        FD_ZERO(&sets[i]);
        if (waitBits & (1u << i))
        {
            FD_SET(socket, &sets[i]);
            used[i] = &sets[i];
        }
    }
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 and 500000. A negative
    // timeout passes a null limit below, so these values then go unused.
    timeval limit;
    limit.tv_sec = timeout / 1000;
    limit.tv_usec = (timeout % 1000) * 1000;
    const int result = select(0, used[0], used[1], used[2], timeout < 0 ? nullptr : &limit);
    if (result == SOCKET_ERROR)
        throw NetworkIOError(CodeLocation{site, line, site}, lastError(), String(description));
    // select leaves only ready sockets in the sets, so after a timeout no bit is set and the
    // result is 0.
    std::uint32_t ready = 0;
    for (int i = 0; i < 3; ++i)
        if (used[i] != nullptr && FD_ISSET(socket, used[i]))
            ready |= 1u << i;
    return ready;
}

} // namespace Corvane::SocketCalls
