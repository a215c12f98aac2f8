// TCP stream sources and streams over loopback: both ends are the framework's own, or a plain socket.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>

#include "NetworkTestSupport.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/platform/NetworkAddress.h"
#include "framework/platform/NetworkExceptions.h"
#include "framework/platform/NetworkStreamSource.h"
#include "framework/platform/WindowsNetAddress.h"

using namespace Corvane;
using namespace NetworkTest;

namespace
{

// A port on which nothing listens (bound once, then let go).
std::string freePort(const char* host)
{
    RefCntPtr<INetworkStreamSource> probe = listenOn(host);
    return listeningPort(*probe);
}

// A connected pair: the framework's connecting stream and the accepted one.
struct Pair
{
    RefCntPtr<INetworkStreamSource> server;
    NetworkStreamPtr client;
    NetworkStreamPtr accepted;
};

Pair connectPair(std::int32_t clientTimeout)
{
    Pair p;
    p.server = listenOn("127.0.0.1");
    p.client = connectTo("127.0.0.1", listeningPort(*p.server), 1, clientTimeout)->getNext();
    p.accepted = p.server->getNext();
    return p;
}

} // namespace

TEST(NetworkStreamTest, ACountedSourceDeliversItsStreamsThenNoMore)
{
    RefCntPtr<INetworkStreamSource> server = listenOn("127.0.0.1");
    RefCntPtr<INetworkStreamSource> client = connectTo("127.0.0.1", listeningPort(*server), 1);
    EXPECT_TRUE(client->hasItems());
    NetworkStreamPtr stream = client->getNext();
    EXPECT_FALSE(client->hasItems());
    EXPECT_THROW(client->getNext(), IteratorNoMoreItems);
    EXPECT_EQ(client->getDefaultWait(), 2u);
    EXPECT_TRUE(client->getLocalAddress().isNull());
    EXPECT_EQ(text(client->getPeerAddress()->asString(false)), "127.0.0.1:" + listeningPort(*server));

    // The value class lets go of its stream when asked for the next one.
    NetworkAddress target(ConstStringT<char>("127.0.0.1"),
                          ConstStringT<char>(listeningPort(*server).c_str()));
    NetworkStreamSource value(1, 30000, 30000, sourceConnect, target);
    EXPECT_TRUE(value.hasItems());
    NetworkStreamPtr first = value.getNext();
    const NetworkStreamPtr earlier = server->getNext(); // the first client's
    NetworkStreamPtr accepted = server->getNext();
    first.release();
    EXPECT_FALSE(value.hasItems()); // drops the value's own reference: the connection closes
    char byte;
    EXPECT_EQ(accepted->read(&byte, 1), 0u);
}

TEST(NetworkStreamTest, RefusedConnectSaysWhy)
{
    RefCntPtr<INetworkStreamSource> client = connectTo("127.0.0.1", freePort("127.0.0.1"));
    try
    {
        client->getNext();
        FAIL() << "connected";
    }
    catch (const NetworkIOError& e)
    {
        EXPECT_EQ(e.getErrorNr(), static_cast<std::uint32_t>(WSAECONNREFUSED));
        EXPECT_EQ(text(e.getDescription().getUtf8()), "unable connect");
        EXPECT_NE(message(e).find("Error nr: 10061 - "), std::string::npos) << message(e);
    }
    // Nothing is used up by a failure: the source may be asked again.
    EXPECT_TRUE(client->hasItems());
}

TEST(NetworkStreamTest, SilentConnectionTimesOutOnRead)
{
    Pair p = connectPair(100);
    char buffer[16];
    const DWORD before = GetTickCount();
    try
    {
        p.client->read(buffer, sizeof buffer);
        FAIL() << "read returned";
    }
    catch (const NetworkTimeoutException& e)
    {
        EXPECT_EQ(e.getOperation(), NetworkTimeoutException::opRead);
        EXPECT_EQ(e.getTimeout(), 100);
        EXPECT_EQ(message(e), "Network timeout during operation: READ. Timeout: 100 ms,");
    }
    EXPECT_GE(GetTickCount() - before, 90u);
    EXPECT_THROW(p.client->peek(buffer, sizeof buffer), NetworkTimeoutException);
}

TEST(NetworkStreamTest, PeekWithoutBufferCountsWithoutWaiting)
{
    Pair p = connectPair(-1); // a wait without limit would hang the test
    EXPECT_EQ(p.client->peek(nullptr, 0), 0u);
    EXPECT_FALSE(p.client->dataReady());
    EXPECT_TRUE(p.client->canRead());
    writeAll(*p.accepted, "hello");
    EXPECT_EQ(p.client->wait(waitReadable, 30000), static_cast<std::uint32_t>(waitReadable));
    EXPECT_EQ(p.client->peek(nullptr, 0), 5u);
    char buffer[8] = {};
    EXPECT_EQ(p.client->peek(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(readExactly(*p.client, 5), "hello");
}

TEST(NetworkStreamTest, ReadEndsAfterThePeerCloses)
{
    Pair p = connectPair(30000);
    writeAll(*p.client, "last words");
    p.client.release();
    EXPECT_EQ(readAll(*p.accepted), "last words");
    char byte;
    EXPECT_EQ(p.accepted->read(&byte, 1), 0u);
    EXPECT_FALSE(p.accepted->canRead());
    EXPECT_TRUE(p.accepted->dataReady());
}

TEST(NetworkStreamTest, ListeningOnATakenPortNamesThePort)
{
    RefCntPtr<INetworkStreamSource> first = listenOn("127.0.0.1");
    const std::string port = listeningPort(*first);
    NetworkAddressPtr same = address("127.0.0.1", port);
    try
    {
        net().createStreamSource(*same, sourceListen, -1, 0, 0);
        FAIL() << "listening twice";
    }
    catch (const NetworkPortOpenException& e)
    {
        EXPECT_EQ(e.getPort(), static_cast<std::uint32_t>(std::stoi(port)));
        EXPECT_EQ(e.getErrorNr(), static_cast<std::uint32_t>(WSAEADDRINUSE));
        const std::string expected = "Network: Unable to open local port: " + port + ". Error nr: 10048 - ";
        EXPECT_EQ(message(e).substr(0, expected.size()), expected);
    }
}

TEST(NetworkStreamTest, ListeningWithoutCallerFailsTheAccept)
{
    RefCntPtr<INetworkStreamSource> server = listenOn("127.0.0.1", familyAny, 50);
    try
    {
        server->getNext();
        FAIL() << "accepted";
    }
    catch (const NetworkIOError& e)
    {
        EXPECT_EQ(e.getErrorNr(), static_cast<std::uint32_t>(WSAEWOULDBLOCK));
        EXPECT_EQ(text(e.getDescription().getUtf8()), "accept has failed");
    }
}

TEST(NetworkStreamTest, DualStackListenerTakesBothFamiliesIPv6OnlyListenerOne)
{
    struct Case
    {
        std::uint32_t family;
        bool takesIPv4;
    };
    for (const Case c : {Case{familyAny, true}, Case{familyIPv6, false}})
    {
        SCOPED_TRACE(c.family);
        RefCntPtr<INetworkStreamSource> server = listenOn("::", c.family);
        const std::string port = listeningPort(*server);
        for (const char* host : {"::1", "127.0.0.1"})
        {
            SCOPED_TRACE(host);
            const bool expected = std::string(host) == "::1" || c.takesIPv4;
            RefCntPtr<INetworkStreamSource> client = connectTo(host, port);
            if (!expected)
            {
                EXPECT_THROW(client->getNext(), NetworkIOError);
                continue;
            }
            NetworkStreamPtr outgoing = client->getNext();
            NetworkStreamPtr incoming = server->getNext();
            writeAll(*outgoing, host);
            EXPECT_EQ(readExactly(*incoming, std::strlen(host)), host);
        }
    }
}

TEST(NetworkStreamTest, ANameWithBothFamiliesConnectsThroughTheOneThatListens)
{
    // Only the IPv4 server runs; the name's IPv6 entry comes first and is refused.
    RefCntPtr<INetworkStreamSource> server = listenOn("127.0.0.1", familyIPv4);
    const std::string port = listeningPort(*server);
    const u_short netPort = htons(static_cast<u_short>(std::stoi(port)));
    sockaddr_in6 v6 = {};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = netPort;
    v6.sin6_addr = in6addr_loopback;
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = netPort;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addrinfo entries[2] = {};
    entries[0].ai_family = AF_INET6;
    entries[0].ai_socktype = SOCK_STREAM;
    entries[0].ai_protocol = IPPROTO_TCP;
    entries[0].ai_addrlen = sizeof v6;
    entries[0].ai_addr = reinterpret_cast<sockaddr*>(&v6);
    entries[0].ai_next = &entries[1];
    entries[1].ai_family = AF_INET;
    entries[1].ai_socktype = SOCK_STREAM;
    entries[1].ai_protocol = IPPROTO_TCP;
    entries[1].ai_addrlen = sizeof v4;
    entries[1].ai_addr = reinterpret_cast<sockaddr*>(&v4);
    RefCntPtr<WindowsNetAddress> name(new WindowsNetAddress(entries, nullptr));

    RefCntPtr<INetworkStreamSource> client = net().createStreamSource(*name, sourceConnect, 1, 30000, 30000);
    INetworkSocket& attempts = dynamic_cast<INetworkSocket&>(*client);
    EXPECT_NE(attempts.getSocket(0), noSocket); // both entries are tried at once
    EXPECT_NE(attempts.getSocket(1), noSocket);
    EXPECT_EQ(attempts.getSocket(2), noSocket);
    NetworkStreamPtr outgoing = client->getNext();
    NetworkStreamPtr incoming = server->getNext();
    writeAll(*outgoing, "via IPv4");
    EXPECT_EQ(readExactly(*incoming, 8), "via IPv4");
}
