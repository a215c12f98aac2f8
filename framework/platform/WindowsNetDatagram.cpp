/*
 * Holds one UDP datagram with separate received and outgoing data and the raw address of its peer.
 * The source fills it through receiveFrom or addresses it through setPeer; after that send, sendTo
 * or the destructor passes the outgoing bytes to the source's socket. peerLength is the shared
 * state: 0 means no peer, and a successful send resets it, which keeps the destructor from sending
 * the same data again.
 */
#include "framework/platform/WindowsNetDatagram.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <exception>

#include "framework/platform/NetworkExceptions.h"
#include "framework/platform/SocketCalls.h"
#include "framework/platform/WindowsNetAddress.h"
#include "framework/platform/WindowsNetDgamSource.h"
#include "framework/platform/WindowsNetService.h"

namespace Corvane
{

// The number of exceptions in flight is noted so that the destructor can tell normal destruction
// from stack unwinding.
WindowsNetDatagram::WindowsNetDatagram(WindowsNetDgamSource& owner)
    : source(&owner), uncaughtAtCreation(std::uncaught_exceptions())
{
}

// Unsent output goes to the peer on destruction, so writing to a received datagram and dropping it
// answers the sender. If more exceptions are in flight than at creation, nothing is sent, since a
// second exception during unwinding would end the program.
WindowsNetDatagram::~WindowsNetDatagram() noexcept(false)
{
    if (std::uncaught_exceptions() <= uncaughtAtCreation && peerLength != 0 && outgoing.size() != 0)
        send();
}

// A destroying delete replaces the usual sequence, so it must run the destructor itself. As that
// may send and throw, the memory is given back on both paths.
void WindowsNetDatagram::operator delete(WindowsNetDatagram* self, std::destroying_delete_t)
{
    // The memory goes back to the source before the source itself may go.
    RefCntPtr<WindowsNetDgamSource> owner(self->source);
    try
    {
        self->~WindowsNetDatagram();
    }
    catch (...)
    {
        owner->freeDatagram(self);
        throw;
    }
    owner->freeDatagram(self);
}

void WindowsNetDatagram::receiveFrom(SocketHandle socket)
{
    const std::size_t waiting = SocketCalls::waitingBytes(socket);
    received.setSize(waiting);
    char none = 0;
    // An empty datagram still has to be taken from the queue, so recvfrom then gets a valid
    // pointer to a dummy byte and length 0.
    char* buffer = waiting != 0 ? reinterpret_cast<char*>(received.getData()) : &none;
    int length = sizeof peer;
    const int n = recvfrom(socket, buffer, waiting > INT_MAX ? INT_MAX : static_cast<int>(waiting), 0,
                           reinterpret_cast<sockaddr*>(peer), &length);
    if (n == SOCKET_ERROR)
        throw NetworkIOError(CORVANE_LOC("Corvane::WindowsNetDgamSource::receive"), SocketCalls::lastError(),
                             String(L"recvfrom failed"));
    // The waiting count may cover more than this one datagram.
    received.setSize(static_cast<std::size_t>(n));
    peerLength = static_cast<std::uint32_t>(length);
}

void WindowsNetDatagram::setPeer(INetworkAddress& address)
{
    static const char* const site = "Corvane::WindowsNetDgamSource::createDatagram";
    auto* windows = dynamic_cast<WindowsNetAddress*>(&address);
    const addrinfo* entry = windows != nullptr ? windows->getEntries() : nullptr;
    // The size check protects the fixed peer buffer from the copy below.
    if (entry == nullptr || entry->ai_addr == nullptr || entry->ai_addrlen > sizeof peer)
        throw NetworkInvalidAddressException(CORVANE_LOC(site), &address);
    std::memcpy(peer, entry->ai_addr, entry->ai_addrlen);
    peerLength = static_cast<std::uint32_t>(entry->ai_addrlen);
    // Keeping the object lets getPeerAddress return this very address and lets sendTo recognise
    // it.
    peerObject = &address;
}

NetworkAddressPtr WindowsNetDatagram::getPeerAddress()
{
    if (!peerObject.isNull())
        return peerObject;
    if (peerLength == 0)
        return NetworkAddressPtr();
    // After a receive there are only raw bytes, so each call builds a new address object from
    // them.
    return WindowsNetService::getInstance().createAddr(peer, peerLength);
}

bool WindowsNetDatagram::isFrom(INetworkAddress& address)
{
    auto* windows = dynamic_cast<WindowsNetAddress*>(&address);
    if (windows == nullptr || peerLength == 0)
        return false;
    // A match with one entry of the list is enough, but it must be exact to the byte, port
    // included.
    for (const addrinfo* entry = windows->getEntries(); entry != nullptr; entry = entry->ai_next)
        if (entry->ai_addr != nullptr && entry->ai_addrlen == peerLength &&
            std::memcmp(entry->ai_addr, peer, peerLength) == 0)
            return true;
    return false;
}

void WindowsNetDatagram::sendBytes(const void* peerBytes, std::size_t peerSize)
{
    const std::size_t size = outgoing.size();
    char none = 0;
    const char* data = size != 0 ? reinterpret_cast<const char*>(outgoing.getData()) : &none;
    if (sendto(source->getSocket(0), data, size > INT_MAX ? INT_MAX : static_cast<int>(size), 0,
               static_cast<const sockaddr*>(peerBytes), static_cast<int>(peerSize)) == SOCKET_ERROR)
        throw NetworkIOError(CORVANE_LOC("Corvane::WindowsNetDatagram::send"), SocketCalls::lastError(),
                             String(L"Cannot send datagram"));
    // Reached only on success; a failed send leaves the peer set. The outgoing data stays in
    // either case.
    clearPeerAddress();
}

void WindowsNetDatagram::send()
{
    if (peerLength == 0)
        throw NetworkInvalidAddressException(CORVANE_LOC("Corvane::WindowsNetDatagram::send"), nullptr);
    sendBytes(peer, peerLength);
}

void WindowsNetDatagram::sendTo(INetworkAddress& address)
{
    // The stored peer is recognised by identity, not by content, and its copied bytes are used.
    if (&address == peerObject.get())
    {
        send();
        return;
    }
    auto* windows = dynamic_cast<WindowsNetAddress*>(&address);
    const addrinfo* entry = windows != nullptr ? windows->getEntries() : nullptr;
    if (entry == nullptr || entry->ai_addr == nullptr)
        throw NetworkInvalidAddressException(CORVANE_LOC("Corvane::WindowsNetDatagram::sendTo"), &address);
    sendBytes(entry->ai_addr, entry->ai_addrlen);
}

void WindowsNetDatagram::clearPeerAddress()
{
    peerObject.release();
    peerLength = 0;
}

// The position goes back too, so the next write starts at the front. The peer stays set, but with
// no output the destructor sends nothing.
void WindowsNetDatagram::clearOutput()
{
    outgoing.setSize(0);
    outgoing.setPosition(0);
}

std::int32_t WindowsNetDatagram::getId()
{
    // An id is taken from the source on first request and then kept; -1 marks that none has been
    // taken.
    if (id == -1)
        id = source->takeId();
    return id;
}

} // namespace Corvane
