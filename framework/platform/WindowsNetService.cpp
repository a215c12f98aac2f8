/*
 * Starts the socket library, turns host and port texts into resolved addresses, and makes the
 * sources and listeners that work with them. The createAddr overloads funnel into one another: a
 * combined text is split into host and port, "0" becomes the loopback address, and the overload
 * with host, port and family asks the resolver. That overload also leaves flags in the first
 * resolved entry, and createStreamSource reads them later to choose between listening and
 * connecting. The socket library must be running before any of this, which the member order
 * ensures.
 */
#include "framework/platform/WindowsNetService.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <charconv>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/LazyInit.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextParser.h"
#include "framework/core/UnsupportedFeature.h"
#include "framework/platform/NetworkExceptions.h"
#include "framework/platform/WindowsNetAccept.h"
#include "framework/platform/WindowsNetAddress.h"
#include "framework/platform/WindowsNetConnect.h"
#include "framework/platform/WindowsNetDgamSource.h"
#include "framework/platform/WindowsNetworkEventListener.h"

namespace Corvane
{

namespace
{

constexpr ConstStringT<char> localHostIPv4("127.0.0.1", 9);
constexpr ConstStringT<char> localHostIPv6("::1", 3);

// A zero-terminated copy of a text view for the resolver; null for an empty text (absent host or service).
class ResolverText
{
public:
    explicit ResolverText(ConstStringT<char> text)
    {
        // The terminator is always added, so an empty text has a count of 1 and get returns null,
        // while "80" has a count of 3 and get returns the characters. The pointer is good only as
        // long as this object lives.
        chars.append(text.getData(), text.getLength());
        chars.add('\0');
    }
    [[nodiscard]] const char* get() const { return chars.getCount() > 1 ? chars.getData() : nullptr; }

private:
    AutoArrayT<char, SmallAlloc<256>> chars;
};

// Handed to WindowsNetAddress together with the list, so that the address can free what
// getaddrinfo allocated.
void releaseResolved(addrinfo* entries)
{
    freeaddrinfo(entries);
}

// The service can only work with its own kind of address, so another implementation of the
// interface is refused with an exception that carries it.
WindowsNetAddress& asWindowsAddress(INetworkAddress& address, const char* site, int line)
{
    auto* windows = dynamic_cast<WindowsNetAddress*>(&address);
    if (windows == nullptr)
        throw NetworkInvalidAddressException(CodeLocation{site, line, site}, &address);
    return *windows;
}

} // namespace

WindowsNetService::InitWinSock::InitWinSock()
{
    // The header reserves plain bytes for the record, so that it need not include the Windows
    // headers; this check keeps the reserve large enough for WSADATA.
    static_assert(sizeof(WSADATA) <= sizeof record);
    // WSAStartup returns its error directly; the last-error call cannot be used before the library
    // has started. When this throws, the destructor does not run, so WSACleanup stays paired with
    // a successful start.
    const int result = WSAStartup(MAKEWORD(2, 2), reinterpret_cast<WSADATA*>(record));
    if (result != 0)
        throw ErrNoException(CORVANE_LOC("Corvane::WindowsNetService::InitWinSock::InitWinSock"),
                             static_cast<std::uint32_t>(result));
}

WindowsNetService::InitWinSock::~InitWinSock()
{
    WSACleanup();
}

WindowsNetService::WindowsNetService()
{
    // The winSock member is already built when this body runs, so a socket can be made. The probe
    // is never connected; only whether it could be created counts, and getLocalHostText uses the
    // answer.
    const SOCKET probe = socket(AF_INET6, SOCK_STREAM, 0);
    ipv4Only = probe == INVALID_SOCKET;
    if (!ipv4Only)
        closesocket(probe);
}

WindowsNetService::~WindowsNetService() noexcept(false) = default;

WindowsNetService& WindowsNetService::getInstance()
{
    // Only the record is set up at compile time; the service itself is built by get.
    static constinit LazySingleton<WindowsNetService> record;
    return record.get();
}

RefCntPtr<INetworkStreamSource> WindowsNetService::createStreamSource(INetworkAddress& address,
                                                                      std::uint32_t mode, std::int32_t count,
                                                                      std::int32_t waitTimeout,
                                                                      std::int32_t streamTimeout)
{
    WindowsNetAddress& target =
        asWindowsAddress(address, "Corvane::WindowsNetService::createStreamSource", __LINE__);
    // A mode other than the two explicit ones lets the address decide. One made from an empty host
    // carries the passive flag and gives a listening source; one with a host name, or without
    // entries, gives a connecting source.
    bool listen = mode == sourceListen;
    if (mode != sourceConnect && mode != sourceListen)
        listen = target.getEntries() != nullptr &&
                 (target.getEntries()->ai_flags & WindowsNetAddress::flagPassive) != 0;
    if (listen)
        return RefCntPtr<INetworkStreamSource>(
            new WindowsNetAccept(target, count, waitTimeout, streamTimeout, *this));
    return RefCntPtr<INetworkStreamSource>(
        new WindowsNetConnect(target, count, waitTimeout, streamTimeout, *this));
}

RefCntPtr<INetworkDatagramSource> WindowsNetService::createDatagramSource(std::uint32_t localPort,
                                                                          std::uint32_t defaultWait)
{
    return RefCntPtr<INetworkDatagramSource>(new WindowsNetDgamSource(localPort, defaultWait));
}

NetworkAddressPtr WindowsNetService::createAddr(const void* bytes, std::size_t length)
{
    return NetworkAddressPtr(WindowsNetAddress::fromRaw(bytes, length));
}

NetworkAddressPtr WindowsNetService::createAddr(ConstStringT<char> host, ConstStringT<char> port)
{
    if (host.compare(ConstStringT<char>("0", 1)) == 0)
        return createAddr(getLocalHostText(familyAny), port);
    return createAddr(host, port, familyAny);
}

NetworkAddressPtr WindowsNetService::createAddr(ConstStringT<char> text, std::uint32_t defaultPort)
{
    // As above for a combined text: the whole text must be "0", and the default port is then used.
    if (text.compare(ConstStringT<char>("0", 1)) == 0)
        return createAddr(getLocalHostText(familyAny), defaultPort);
    return createAddr(text, defaultPort, familyAny);
}

NetworkAddressPtr WindowsNetService::createAddr(ConstStringT<char> host, ConstStringT<char> port,
                                                std::uint32_t family)
{
    const ResolverText hostText(host);
    const ResolverText portText(port);
    addrinfo hints;
    ZeroMemory(&hints, sizeof hints);
    // No host means the wildcard address, to listen on; AI_PASSIVE asks the resolver for it.
    if (hostText.get() == nullptr)
        hints.ai_flags |= AI_PASSIVE;
    switch (family)
    {
    case familyAny:
        hints.ai_flags |= AI_ALL;
        hints.ai_family = AF_UNSPEC;
        break;
    case familyIPv4:
        hints.ai_family = AF_INET;
        break;
    case familyIPv6:
        hints.ai_family = AF_INET6;
        break;
    // Any other family value resolves to either protocol like familyAny, but without AI_ALL and
    // without the dual-stack mark set below.
    default:
        hints.ai_family = AF_UNSPEC;
        break;
    }
    addrinfo* entries = nullptr;
    const int result = getaddrinfo(hostText.get(), portText.get(), &hints, &entries);
    if (result != 0)
    {
        String description = String(host.getData(), host.getLength()) + ConstStringT<wchar_t>(L":", 1) +
                             String(port.getData(), port.getLength());
        throw NetworkResolveError(CORVANE_LOC("Corvane::WindowsNetService::createAddr"),
                                  static_cast<std::uint32_t>(result), description);
    }
    // The resolver's own flags are replaced by the requested ones, because createStreamSource
    // tests the first entry for the passive flag. Later entries stay as they were.
    entries->ai_flags = hints.ai_flags;
    // Dual stack is marked only when the caller left the family open and the first result is IPv6;
    // asking for familyIPv6 keeps it unmarked.
    if (family == familyAny && entries->ai_family == AF_INET6)
        entries->ai_flags |= WindowsNetAddress::flagDualStack;
    try
    {
        // The address takes over the list with the function that frees it; if building it fails,
        // the list still belongs to this method and is freed below.
        return NetworkAddressPtr(new WindowsNetAddress(entries, &releaseResolved));
    }
    catch (...)
    {
        freeaddrinfo(entries);
        throw;
    }
}

NetworkAddressPtr WindowsNetService::createAddr(ConstStringT<char> text, std::uint32_t defaultPort,
                                                std::uint32_t family)
{
    TextParser<char, SmallAlloc<256>> parser;
    if (parser(ConstStringT<char>("[%1]:%2"), text) ||
        parser(ConstStringT<char>("%[0-9.a-zA-Z]1:%[0-9]2"), text))
        return createAddr(parser[1].text(), parser[2].text(), family);
    char port[16];
    // No terminator is needed here, as the length goes along and ResolverText adds one; at most 10
    // digits are written.
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(port, port + sizeof port, defaultPort).ptr - port);
    return createAddr(text, ConstStringT<char>(port, length), family);
}

NetworkEventListenerPtr WindowsNetService::createEventListener()
{
    return NetworkEventListenerPtr(new WindowsNetworkEventListener());
}

INetworkWaitingObject* WindowsNetService::createWaitingObject()
{
    throw UnsupportedFeatureOnClass<WindowsNetService>(
        CORVANE_LOC("Corvane::WindowsNetService::createWaitingObject"),
        String(L"createWaitingObject is not supported yet under Windows Platform"));
}

ConstStringT<char> WindowsNetService::getLocalHostText(std::uint32_t family)
{
    if (family == familyIPv4)
        return localHostIPv4;
    if (family == familyIPv6)
        return localHostIPv6;
    // For any other family the start-up probe decides, so the text fits a socket that this machine
    // can create.
    return ipv4Only ? localHostIPv4 : localHostIPv6;
}

} // namespace Corvane
