/*
 * Moves bytes over a connected TCP socket with blocking behaviour built on non-blocking calls.
 * Reads, writes and peeks with a buffer all go through exchange, which tries the transfer, waits
 * for readiness only if it would block, and then tries once more. The waits go through the
 * stream's own wait, so an installed handler takes part in the transfers and in the readiness
 * tests too.
 */
#include "framework/platform/WindowsNetStream.h"

#include <winsock2.h>

#include <climits>

#include "framework/platform/NetworkExceptions.h"
#include "framework/platform/SocketCalls.h"

namespace Corvane
{

namespace
{

// The socket calls take an int length. A larger request is cut, for example 3,000,000,000 to
// 2,147,483,647, and the caller sees a short count.
int chunk(std::size_t size)
{
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

// One receive (plain or peeking) or send on the non-blocking socket: the count, or -1 when it would block.
int transfer(SocketHandle socket, void* buffer, std::size_t size, int receiveFlags, bool sending)
{
    const int n = sending ? send(socket, static_cast<const char*>(buffer), chunk(size), 0)
                          : recv(socket, static_cast<char*>(buffer), chunk(size), receiveFlags);
    // A count of 0 is a real result, a receive after the peer has closed, so "would block" needs
    // the separate value -1.
    if (n != SOCKET_ERROR)
        return n;
    const std::uint32_t error = SocketCalls::lastError();
    if (error == WSAEWOULDBLOCK)
        return -1;
    static const char* const site = "Corvane::WindowsNetStream::transfer";
    throw NetworkIOError(CORVANE_LOC(site), error, String(sending ? L"send failed" : L"recv failed"));
}

} // namespace

WindowsNetStream::WindowsNetStream(SocketHandle socket, std::int32_t timeout) noexcept : resource(socket)
{
    // transfer depends on this mode: on a blocking socket it would hang in the call, and the
    // timeout would never apply.
    SocketCalls::setNonBlocking(socket, true);
    resource.setTimeout(timeout);
}

WindowsNetStream::~WindowsNetStream() noexcept(false) = default;

std::uint32_t WindowsNetStream::wait(std::uint32_t waitBits, std::int32_t timeout)
{
    if (INetworkWaitingObject* handler = resource.getWaitHandler())
        return handler->wait(waitBits, timeout);
    return resource.wait(waitBits, timeout);
}

// A transfer that can go on at once needs no readiness wait first: the wait would report ready at once, so
// the result is that of waiting first, with one system call less per transfer.
std::size_t WindowsNetStream::exchange(void* buffer, std::size_t size, int receiveFlags, bool sending)
{
    // Answered without touching the socket, so an empty request neither waits nor fails; its 0
    // does not mean that the peer closed.
    if (size == 0)
        return 0;
    const SocketHandle socket = resource.getSocket();
    int n = transfer(socket, buffer, size, receiveFlags, sending);
    if (n >= 0)
        return static_cast<std::size_t>(n);
    const std::int32_t timeout = getTimeout();
    // A wait result of 0 means that the time ran out with none of the asked conditions met.
    if (wait(sending ? waitWritable : waitReadable, timeout) == 0)
        throw NetworkTimeoutException(CORVANE_LOC("Corvane::WindowsNetStream::exchange"), timeout,
                                      sending ? NetworkTimeoutException::opWrite
                                              : NetworkTimeoutException::opRead);
    // Tried only once more, so the timeout is not spent twice. If the socket still would block
    // after reporting ready, that is raised as an I/O error.
    n = transfer(socket, buffer, size, receiveFlags, sending);
    if (n < 0)
        throw NetworkIOError(CORVANE_LOC("Corvane::WindowsNetStream::exchange"), WSAEWOULDBLOCK,
                             String(sending ? L"send failed" : L"recv failed"));
    return static_cast<std::size_t>(n);
}

std::size_t WindowsNetStream::read(void* buffer, std::size_t size)
{
    return exchange(buffer, size, 0, false);
}

std::size_t WindowsNetStream::write(const void* buffer, std::size_t size)
{
    // The cast only fits the shared signature: when sending, the buffer is just read.
    return exchange(const_cast<void*>(buffer), size, 0, true);
}

std::size_t WindowsNetStream::peek(void* buffer, std::size_t size)
{
    if (buffer == nullptr)
        return SocketCalls::waitingBytes(resource.getSocket());
    return exchange(buffer, size, MSG_PEEK, false);
}

bool WindowsNetStream::canRead()
{
    // Not readable right now means that the connection is open with nothing to read yet, which
    // still counts as able to read.
    if (wait(waitReadable, 0) == 0)
        return true;
    return SocketCalls::waitingBytes(resource.getSocket()) != 0;
}

bool WindowsNetStream::dataReady()
{
    // Also true after the peer has closed, since the socket is then readable and a read returns 0
    // at once.
    return wait(waitReadable, 0) != 0;
}

} // namespace Corvane
