/*
 * Wraps a resolver result list as a network address and answers questions about its first entry:
 * text form, raw bytes, port and equality. The list comes either from outside, with its matching
 * release routine, or from fromRaw, which builds a single entry in one heap block. Both kinds have
 * the same layout, so the other methods need not tell them apart. A null list or an entry without
 * an address counts as empty.
 */
#include "framework/platform/WindowsNetAddress.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/ThrowHelpers.h"
#include "framework/platform/NetworkExceptions.h"

namespace Corvane
{

namespace
{

// A list copied from a raw socket address: the entry, then the bytes, in one heap block.
void releaseRaw(addrinfo* entries)
{
    std::free(entries);
}

std::size_t firstLength(const addrinfo* entries)
{
    return entries != nullptr && entries->ai_addr != nullptr ? entries->ai_addrlen : 0;
}

} // namespace

WindowsNetAddress::WindowsNetAddress(addrinfo* list, ReleaseFn releaseFn) noexcept
    : entries(list), release(releaseFn)
{
}

// A null release routine leaves the list alone.
WindowsNetAddress::~WindowsNetAddress() noexcept(false)
{
    if (entries != nullptr && release != nullptr)
        release(entries);
}

RefCntPtr<WindowsNetAddress> WindowsNetAddress::fromRaw(const void* bytes, std::size_t length)
{
    // The sum is not used before the length check below has passed, so a huge length cannot lead
    // to a block that is too small.
    const std::size_t total = sizeof(addrinfo) + length;
    if (length > static_cast<std::size_t>(INT32_MAX))
        throwOutOfMemoryException(CORVANE_LOC("Corvane::WindowsNetService::createAddr"), length);
    auto* entry = static_cast<addrinfo*>(std::malloc(total));
    if (entry == nullptr)
        throwOutOfMemoryException(CORVANE_LOC("Corvane::WindowsNetService::createAddr"), total);
    // Clearing the entry also sets ai_next to null, so code that walks the list stops after this
    // one.
    std::memset(entry, 0, sizeof(addrinfo));
    auto* copy = reinterpret_cast<sockaddr*>(entry + 1);
    if (length != 0)
        std::memcpy(copy, bytes, length);
    // The family is in the first two bytes of a Windows socket address. They are copied because
    // the source may be unaligned; a shorter input leaves the family at 0.
    std::uint16_t family = 0;
    if (length >= sizeof family)
        std::memcpy(&family, bytes, sizeof family);
    entry->ai_family = family;
    // The system picks the protocol of the type, so a stream source made from this address gets TCP.
    entry->ai_socktype = SOCK_STREAM;
    entry->ai_protocol = 0;
    entry->ai_addrlen = length;
    entry->ai_addr = copy;
    // The block has no owner until the object exists, so it is freed here when construction fails.
    try
    {
        return RefCntPtr<WindowsNetAddress>(new WindowsNetAddress(entry, &releaseRaw));
    }
    catch (...)
    {
        std::free(entry);
        throw;
    }
}

StringCore<char> WindowsNetAddress::asString(bool resolveNames)
{
    if (entries == nullptr)
        return StringCore<char>();
    char host[512] = "";
    char service[256] = "";
    if (getnameinfo(entries->ai_addr, static_cast<socklen_t>(entries->ai_addrlen), host, sizeof host, service,
                    sizeof service, resolveNames ? 0 : NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    {
        host[0] = 0;
        service[0] = 0;
    }
    std::string text(host);
    text += ':';
    text += service;
    return StringCore<char>(text.data(), text.size());
}

bool WindowsNetAddress::equalTo(INetworkAddress& other)
{
    auto* address = dynamic_cast<WindowsNetAddress*>(&other);
    if (address == nullptr)
        throw NetworkInvalidAddressException(CORVANE_LOC("Corvane::WindowsNetAddress::equalTo"), &other);
    if (address->entries == nullptr || entries == nullptr)
        return address->entries == entries;
    if (address->entries == entries)
        return true;
    const std::size_t length = firstLength(entries);
    // All bytes of the first entries are compared, so the same host with another port is not
    // equal. The length test comes first, so memcmp stays within both addresses.
    return length == firstLength(address->entries) &&
           (length == 0 || std::memcmp(entries->ai_addr, address->entries->ai_addr, length) == 0);
}

// A null buffer asks for the full length. Otherwise the result is the number of bytes copied: a
// 16-byte buffer for a 28-byte address receives 16 and returns 16.
std::size_t WindowsNetAddress::getRawAddress(void* buffer, std::size_t size)
{
    const std::size_t length = firstLength(entries);
    if (buffer == nullptr)
        return length;
    const std::size_t n = size < length ? size : length;
    if (n != 0)
        std::memcpy(buffer, entries->ai_addr, n);
    return n;
}

// Only stores the wish. WindowsNetAccept reads it when it creates its socket, so a later change
// does not affect that socket.
bool WindowsNetAddress::setReuseAddr(bool reuse)
{
    reuseAddr = reuse;
    return true;
}

// The port is stored in network byte order: the bytes 0x1F 0x90 give 8080. An empty address,
// another family or an address too short for its family gives -1.
std::int32_t WindowsNetAddress::getPort()
{
    const std::size_t length = firstLength(entries);
    if (length == 0)
        return -1;
    const sockaddr* address = entries->ai_addr;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in))
        return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6))
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return -1;
}

} // namespace Corvane
