/*
 * Opens outgoing TCP connections by racing several addresses of one target. getNext calls
 * makeConnect, which calls wait; wait starts the non-blocking connects through setupSocket and
 * uses select until one succeeds, all fail or time runs out. The result passes through chosen,
 * while pending lists the sockets of the current attempt. makeConnect empties that list on each
 * path, so the next request starts afresh.
 */
#include "framework/platform/WindowsNetConnect.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "framework/core/ThrowHelpers.h"
#include "framework/platform/Deadline.h"
#include "framework/platform/NetworkExceptions.h"
#include "framework/platform/SocketCalls.h"
#include "framework/platform/WindowsNetAddress.h"
#include "framework/platform/WindowsNetService.h"
#include "framework/platform/WindowsNetStream.h"

namespace Corvane
{

WindowsNetConnect::WindowsNetConnect(WindowsNetAddress& address, std::int32_t count, std::int32_t waitTimeout,
                                     std::int32_t timeout, WindowsNetService& owner)
    : target(&address), remaining(count), connectTimeout(waitTimeout), streamTimeout(timeout), service(owner)
{
}

WindowsNetConnect::~WindowsNetConnect() noexcept(false)
{
    INetworkWaitingObject* handler = waitingObject;
    waitingObject = nullptr;
    const std::uint32_t count = pendingCount;
    pendingCount = 0;
    SocketCalls::detachAndClose(handler, pending, count);
}

// The kept socket also leaves the list, so from here on the caller must close it or hand it on.
void WindowsNetConnect::closePending(SocketHandle kept)
{
    for (std::uint32_t i = 0; i < pendingCount; ++i)
        if (pending[i] != kept)
            SocketCalls::close(pending[i]);
    pendingCount = 0;
}

void WindowsNetConnect::setupSocket()
{
    static const char* const site = "Corvane::WindowsNetConnect::setupSocket";
    // An attempt already under way is reused, so getSocket followed by wait does not connect
    // twice.
    if (pendingCount != 0)
        return;
    if (remaining == 0)
        throwIteratorNoMoreItems(CORVANE_LOC(site), typeid(NetworkStreamPtr));
    for (addrinfo* entry = target->getEntries(); entry != nullptr && pendingCount < maxPending;
         entry = entry->ai_next)
    {
        const SOCKET socket = ::socket(entry->ai_family, SOCK_STREAM, entry->ai_protocol);
        if (socket == INVALID_SOCKET)
        {
            // A failure after at least one started connect only ends the loop, and the race goes
            // on with the sockets already listed. A failure on the first entry is thrown.
            if (pendingCount != 0)
                break;
            throw NetworkIOError(CORVANE_LOC(site), SocketCalls::lastError(),
                                 String(L"socket creation failed"));
        }
        SocketCalls::setNotInheritable(socket);
        SocketCalls::setIPv6Only(socket, false);
        // This must come before connect, which would otherwise block on the first address and keep
        // the others from starting.
        SocketCalls::setNonBlocking(socket, true);
        if (connect(socket, entry->ai_addr, static_cast<int>(entry->ai_addrlen)) == SOCKET_ERROR)
        {
            const std::uint32_t error = SocketCalls::lastError();
            // These codes mean that the connect is still in progress, the normal result for a
            // non-blocking socket.
            if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS)
            {
                SocketCalls::close(socket);
                if (pendingCount != 0)
                    break;
                throw NetworkIOError(CORVANE_LOC(site), error, String(L"connect failed"));
            }
        }
        pending[pendingCount++] = socket;
    }
}

std::uint32_t WindowsNetConnect::wait(std::uint32_t, std::int32_t timeout)
{
    setupSocket();
    // One deadline covers all rounds of the loop, so an attempt that fails midway does not extend
    // the total wait.
    const Deadline deadline = makeDeadline(timeout);
    SOCKET working[maxPending];
    std::uint32_t count = 0;
    // The wait works on a copy without duplicates. Failed sockets drop out of the copy but stay in
    // pending, where closePending finds them.
    for (std::uint32_t i = 0; i < pendingCount; ++i)
    {
        bool known = false;
        for (std::uint32_t k = 0; k < count; ++k)
            known = known || working[k] == pending[i];
        if (!known)
            working[count++] = pending[i];
    }
    if (count == 0)
    {
        chosen = noSocket;
        return waitWritable;
    }
    for (;;)
    {
        // select overwrites the sets with its result, so they are filled again in each round.
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (std::uint32_t k = 0; k < count; ++k)
        {
            FD_SET(working[k], &writable);
            FD_SET(working[k], &failed);
        }
        const std::uint32_t left = timeLeft(deadline);
        timeval limit;
        // 1500 ms left become 1 second and 500000 microseconds. For an unlimited wait select gets
        // a null pointer instead of this value.
        limit.tv_sec = static_cast<long>(left / 1000);
        limit.tv_usec = static_cast<long>(left % 1000) * 1000;
        // Winsock reports a completed connect in the write set and a failed one in the exception
        // set, so both are needed.
        const int result = select(0, nullptr, &writable, &failed, left == waitUnlimited ? nullptr : &limit);
        if (result == SOCKET_ERROR)
            throw NetworkIOError(CORVANE_LOC("Corvane::WindowsNetConnect::wait"), SocketCalls::lastError(),
                                 String(L"select failed"));
        // The sockets stay pending after a timeout, so another direct call to wait continues the
        // same attempt.
        if (result == 0)
            return 0;
        // If several are ready at once, the one earliest in resolver order wins.
        for (std::uint32_t k = 0; k < count; ++k)
            if (FD_ISSET(working[k], &writable))
            {
                chosen = working[k];
                return waitWritable;
            }
        // Only failed attempts: each keeps its reason; they leave the working set.
        std::uint32_t kept = 0;
        // The survivors move to the front: if the second of three fails, the first and third
        // remain and count becomes 2.
        for (std::uint32_t k = 0; k < count; ++k)
        {
            if (FD_ISSET(working[k], &failed))
                failedError = SocketCalls::pendingError(working[k]);
            else
                working[kept++] = working[k];
        }
        count = kept;
        if (count == 0)
        {
            // A non-zero result with no chosen socket tells makeConnect that all attempts failed,
            // as opposed to a timeout.
            chosen = noSocket;
            return waitWritable;
        }
    }
}

NetworkStreamPtr WindowsNetConnect::makeConnect()
{
    static const char* const site = "Corvane::WindowsNetConnect::makeConnect";
    std::uint32_t ready;
    try
    {
        ready = wait(0, getTimeout());
    }
    catch (...)
    {
        closePending(noSocket);
        throw;
    }
    if (ready == 0)
    {
        closePending(noSocket);
        throw NetworkConnectFailedException(CORVANE_LOC(site), target.get());
    }
    // The winner is taken out of chosen before the losers are closed, so no stale handle remains
    // for the next request.
    const SocketHandle socket = chosen;
    chosen = noSocket;
    closePending(socket);
    if (socket == noSocket)
        throw NetworkIOError(CORVANE_LOC(site), failedError, String(L"unable connect"));
    try
    {
        return NetworkStreamPtr(new WindowsNetStream(socket, streamTimeout));
    }
    catch (...)
    {
        SocketCalls::close(socket);
        throw;
    }
}

NetworkStreamPtr WindowsNetConnect::getNext()
{
    if (remaining == 0)
        throwIteratorNoMoreItems(CORVANE_LOC("Corvane::WindowsNetConnect::getNext"),
                                 typeid(NetworkStreamPtr));
    // A failed connect throws before the count changes, so the caller can try again. A count of -1
    // is never lowered.
    NetworkStreamPtr stream = makeConnect();
    if (remaining != -1)
        --remaining;
    stream->setTimeout(streamTimeout);
    return stream;
}

// This is the whole target as given to the constructor, not the entry that won the race.
NetworkAddressPtr WindowsNetConnect::getPeerAddress()
{
    return NetworkAddressPtr(target);
}

SocketHandle WindowsNetConnect::getSocket(std::uint32_t index)
{
    // This can throw, as when the count is used up and no connect is pending.
    setupSocket();
    return index < pendingCount ? pending[index] : noSocket;
}

} // namespace Corvane
