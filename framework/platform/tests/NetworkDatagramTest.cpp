// Datagram sources and datagrams over loopback, against plain sockets of both families.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>

#include "NetworkTestSupport.h"
#include "framework/platform/NetworkExceptions.h"

using namespace Corvane;
using namespace NetworkTest;

namespace
{

// A plain UDP socket of one family on an ephemeral loopback port.
class PlainUdp
{
public:
    // The comma expression calls net() before the first socket call and then yields addressFamily.
    // The member family must stay declared before socket: members are initialised in declaration
    // order, and the socket is made from it.
    explicit PlainUdp(int addressFamily)
        : family((net(), addressFamily)), socket(::socket(family, SOCK_DGRAM, 0))
    {
        EXPECT_NE(socket, INVALID_SOCKET) << WSAGetLastError();
        // Port 0 asks the system for an unused port; port() reads back which one it gave.
        sockaddr_storage local = loopback(0);
        EXPECT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&local), length()), 0);
    }
    // The destructor closes the handle, so a copy would close the same socket a second time.
    PlainUdp(const PlainUdp&) = delete;
    PlainUdp& operator=(const PlainUdp&) = delete;
    ~PlainUdp() { closesocket(socket); }

    void sendTo(std::uint16_t port, const std::string& data)
    {
        sockaddr_storage target = loopback(port);
        EXPECT_EQ(sendto(socket, data.data(), static_cast<int>(data.size()), 0,
                         reinterpret_cast<sockaddr*>(&target), length()),
                  static_cast<int>(data.size()));
    }
    // The next datagram, waiting at most the timeout; "<none>" when nothing came.
    std::string receive(int milliseconds)
    {
        // The set is built anew for each call because select() overwrites it with the sockets that
        // are ready.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        // The timeout is split into seconds and microseconds: 200 ms become 0 and 200000, 30000 ms
        // become 30 and 0. Windows ignores the first argument of select().
        timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
        if (select(0, &readable, nullptr, nullptr, &limit) != 1)
            return "<none>";
        char buffer[2048];
        const int n = recv(socket, buffer, sizeof buffer, 0);
        return n < 0 ? "<error>" : std::string(buffer, n);
    }
    std::uint16_t port()
    {
        sockaddr_storage local{};
        int size = sizeof local;
        getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size);
        // Both address forms hold the port in network byte order, hence the conversion.
        return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&local)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    }

private:
    sockaddr_storage loopback(std::uint16_t port) const
    {
        // Zeroing the whole storage also clears the fields not set below, such as the IPv6 scope.
        sockaddr_storage a{};
        if (family == AF_INET)
        {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        else
        {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            v6->sin6_addr = in6addr_loopback;
        }
        return a;
    }
    // The address length passed to the socket calls has to fit the family, not the larger
    // sockaddr_storage.
    int length() const { return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

    int family;
    SOCKET socket;
};

// A datagram port on which nothing is bound (bound once, then let go).
std::uint16_t freeUdpPort()
{
    PlainUdp probe(AF_INET6);
    // The port is read before the probe's destructor closes the socket, which frees the number for
    // the caller.
    return probe.port();
}

std::string payload(INetworkDatagram& d)
{
    std::string all;
    char buffer[512];
    // A read of 0 bytes ends the loop, so payloads longer than the 512-byte buffer are joined from
    // several reads. The read position is left at the end; reading again needs a rewind().
    while (std::size_t n = d.read(buffer, sizeof buffer))
        all.append(buffer, n);
    return all;
}

// The port is an output: the caller's value is overwritten with the one the source is bound to.
// The timeout turns a lost datagram into a failure after 30 seconds instead of a hang.
RefCntPtr<INetworkDatagramSource> fixedPortSource(std::uint16_t& port)
{
    port = freeUdpPort();
    RefCntPtr<INetworkDatagramSource> source = net().createDatagramSource(port, waitReadable);
    source->setTimeout(30000);
    return source;
}

} // namespace

TEST(NetworkDatagramTest, AFixedPortReceivesBothFamilies)
{
    std::uint16_t port;
    RefCntPtr<INetworkDatagramSource> source = fixedPortSource(port);
    // The same source serves both rounds, so one bound port has to take IPv4 and IPv6 senders
    // alike.
    for (int family : {AF_INET, AF_INET6})
    {
        SCOPED_TRACE(family);
        PlainUdp sender(family);
        sender.sendTo(port, "from " + std::to_string(family));
        NetworkDatagramPtr datagram = source->receive();
        EXPECT_EQ(payload(*datagram), "from " + std::to_string(family));
        NetworkAddressPtr peer = datagram->getPeerAddress();
        EXPECT_EQ(portOf(*peer), sender.port());
        EXPECT_TRUE(datagram->isFrom(*peer));
        // An address with another port must not match, or isFrom() could pass by accepting
        // everything.
        EXPECT_FALSE(datagram->isFrom(*address("::1", "1")));
    }
}

TEST(NetworkDatagramTest, AnAnswerGoesBackOnceBySendOrOnRelease)
{
    std::uint16_t port;
    RefCntPtr<INetworkDatagramSource> source = fixedPortSource(port);
    PlainUdp sender(AF_INET);

    sender.sendTo(port, "question");
    NetworkDatagramPtr datagram = source->receive();
    writeAll(*datagram, "answer");
    datagram->send();
    EXPECT_EQ(sender.receive(30000), "answer");
    try
    {
        // The first send used up the target address, so the second one finds none and the error
        // shows it as '<null>'.
        datagram->send();
        FAIL() << "sent twice";
    }
    catch (const NetworkInvalidAddressException& e)
    {
        EXPECT_EQ(message(e), "Invalid network address:  '<null>' ");
    }
    datagram.release(); // sent already: nothing more
    // Proving that nothing comes means waiting the timeout out, so it is kept short here.
    EXPECT_EQ(sender.receive(200), "<none>");

    // Released with an answer written and not sent: the release sends it.
    sender.sendTo(port, "again");
    datagram = source->receive();
    EXPECT_EQ(payload(*datagram), "again");
    datagram->rewind();
    EXPECT_EQ(payload(*datagram), "again");
    writeAll(*datagram, "dropped");
    // This drops the written output only; the datagram can still be answered, and the sender must
    // get "on release" without "dropped" in front.
    datagram->clearOutput();
    writeAll(*datagram, "on release");
    datagram.release();
    EXPECT_EQ(sender.receive(30000), "on release");
}

TEST(NetworkDatagramTest, APortZeroSourceIsBoundByItsFirstSend)
{
    std::uint16_t port;
    RefCntPtr<INetworkDatagramSource> server = fixedPortSource(port);
    // The client names no port of its own. The server answers to the address the request came
    // from, so the reply arrives only if the send gave the client a port and receive() uses that
    // same socket.
    RefCntPtr<INetworkDatagramSource> client = net().createDatagramSource(0, waitReadable);
    client->setTimeout(30000);
    NetworkDatagramPtr request = client->createDatagram(*address("::1", std::to_string(port)));
    writeAll(*request, "hello");
    request->send();
    NetworkDatagramPtr received = server->receive();
    EXPECT_EQ(payload(*received), "hello");
    writeAll(*received, "back");
    received->send();
    // The temporary pointer from receive() lives until the end of the full expression, so the
    // datagram outlasts the call to payload().
    EXPECT_EQ(payload(*client->receive()), "back");
}

TEST(NetworkDatagramTest, IdsCountFromOneAndFromTheNextIdSet)
{
    RefCntPtr<INetworkDatagramSource> source = net().createDatagramSource(0, waitReadable);
    NetworkDatagramPtr a = source->createDatagram();
    NetworkDatagramPtr b = source->createDatagram();
    EXPECT_EQ(a->getId(), 1);
    EXPECT_EQ(b->getId(), 2);
    // Reading the id again after b was made shows that it belongs to the datagram and isn't drawn
    // on each call.
    EXPECT_EQ(a->getId(), 1);
    source->setNextId(100);
    EXPECT_EQ(source->createDatagram()->getId(), 100);
    // A datagram created without an address has no peer.
    EXPECT_TRUE(a->getPeerAddress().isNull());
    // The count wraps at its end to the smallest value and passes over -1.
    source->setNextId(INT32_MAX);
    EXPECT_EQ(source->createDatagram()->getId(), INT32_MAX);
    EXPECT_EQ(source->createDatagram()->getId(), INT32_MIN);
    // After -2 the next number would be -1, so 0 follows. Setting -1 as the next id also gives 0.
    source->setNextId(-2);
    EXPECT_EQ(source->createDatagram()->getId(), -2);
    EXPECT_EQ(source->createDatagram()->getId(), 0);
    source->setNextId(-1);
    EXPECT_EQ(source->createDatagram()->getId(), 0);
}

TEST(NetworkDatagramTest, ReceiveWithNothingWaitingReportsWouldBlock)
{
    RefCntPtr<INetworkDatagramSource> source = net().createDatagramSource(0, waitReadable);
    // With a timeout of 0 the receive doesn't wait for data, and the socket's own error reaches
    // the caller.
    source->setTimeout(0);
    try
    {
        source->receive();
        FAIL() << "received";
    }
    catch (const NetworkIOError& e)
    {
        EXPECT_EQ(e.getErrorNr(), static_cast<std::uint32_t>(WSAEWOULDBLOCK));
        EXPECT_EQ(text(e.getDescription().getUtf8()), "recvfrom failed");
    }
}
