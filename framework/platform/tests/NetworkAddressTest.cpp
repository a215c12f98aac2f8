// The network service and its addresses: address texts, resolution, the local host, raw socket addresses.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "NetworkTestSupport.h"
#include "framework/core/UnsupportedFeature.h"
#include "framework/platform/NetworkExceptions.h"
#include "framework/platform/WindowsNetAccept.h"
#include "framework/platform/WindowsNetAddress.h"

using namespace Corvane;
using namespace NetworkTest;

TEST(NetworkServiceTest, BuiltOnceAndNamesTheLocalHostPerFamily)
{
    WindowsNetService& first = WindowsNetService::getInstance();
    EXPECT_EQ(&first, &WindowsNetService::getInstance());
    INetworkServicesIP& ip = first.getIfc<INetworkServicesIP>();
    // Sockets of the host: IPv6 works on this machine.
    EXPECT_FALSE(ip.isIPv4Only());
    // Only the IPv4 request gives the IPv4 loopback; the unlisted family value 7 is answered like
    // familyAny.
    const struct
    {
        std::uint32_t family;
        const char* host;
    } cases[] = {{familyAny, "::1"}, {familyIPv4, "127.0.0.1"}, {familyIPv6, "::1"}, {7, "::1"}};
    for (const auto& c : cases)
    {
        const ConstStringT<char> host = ip.getLocalHostText(c.family);
        EXPECT_EQ(std::string(host.getData(), host.getLength()), c.host) << c.family;
    }
}

TEST(NetworkServiceTest, WaitingObjectsAreNotSupported)
{
    try
    {
        net().createWaitingObject();
        // FAIL() ends the test with an error, so a call that returns normally cannot pass
        // unnoticed.
        FAIL() << "no error";
    }
    catch (const UnsupportedFeatureOnClass<WindowsNetService>& e)
    {
        EXPECT_EQ(text(e.getFeatureName().getUtf8()),
                  "createWaitingObject is not supported yet under Windows Platform");
    }
}

TEST(NetworkAddressTest, TextFormsGiveHostAndPort)
{
    struct Case
    {
        const char* text;
        const char* numeric; // asString(false)
    };
    // Port 1000 is the default passed below and shows up only where the text has no port of its
    // own. A bare "::1" is taken as a host in spite of its colons, so an IPv6 port needs the
    // brackets. The numeric form leaves the brackets out, which makes "[::1]:80" come back as
    // "::1:80".
    const Case cases[] = {
        {"[::1]:80", "::1:80"},
        {"::1", "::1:1000"},
        {"127.0.0.1:81", "127.0.0.1:81"},
        {"127.0.0.1", "127.0.0.1:1000"},
        {"[127.0.0.1]:82", "127.0.0.1:82"},
        {"0", "::1:1000"},
    };
    for (const Case& c : cases)
    {
        NetworkAddressPtr a = net().createAddr(ConstStringT<char>(c.text), 1000u);
        EXPECT_EQ(text(a->asString(false)), c.numeric) << c.text;
    }
    // A name and its port: the resolver is asked for exactly these two texts.
    try
    {
        net().createAddr(ConstStringT<char>("alpha:81"), 1000u);
        FAIL() << "resolved";
    }
    catch (const NetworkResolveError& e)
    {
        // The description shows the port taken from the text, 81, and not the default 1000.
        EXPECT_EQ(text(e.getDescription().getUtf8()), "alpha:81");
    }
}

TEST(NetworkAddressTest, HostZeroIsTheLocalHostAndAnEmptyHostListens)
{
    EXPECT_EQ(text(net().createAddr(ConstStringT<char>("0"), ConstStringT<char>("8080"))->asString(false)),
              "::1:8080");
    EXPECT_EQ(text(address("::1", "80")->asString(false)), "::1:80");
    EXPECT_EQ(text(address("127.0.0.1", "80")->asString(false)), "127.0.0.1:80");

    // The passive wildcard address: an automatic source made from it listens.
    NetworkAddressPtr wildcard = address("", "0");
    // Port 0 lets the system choose a port, so the test can't clash with one in use; the real
    // number is read back from the source's local address below.
    RefCntPtr<INetworkStreamSource> source = net().createStreamSource(*wildcard, sourceAutomatic, 1, 0, 0);
    // The cast gives null for any other kind of source, which tells a listening source from a
    // connecting one.
    EXPECT_NE(dynamic_cast<WindowsNetAccept*>(source.get()), nullptr);
    EXPECT_GT(portOf(*source->getLocalAddress()), 0);
}

TEST(NetworkAddressTest, ANameThatDoesNotResolveNamesHostAndPort)
{
    try
    {
        address("no-such-host.invalid", "4711");
        FAIL() << "resolved";
    }
    catch (const NetworkResolveError& e)
    {
        EXPECT_NE(e.getErrorNr(), 0u);
        // The system's text for the error can differ between machines, so only the part before it
        // is compared, built with the number the exception itself carries.
        const std::string expected =
            "Unable to resolve network address: 'no-such-host.invalid:4711' - Error nr: " +
            std::to_string(e.getErrorNr()) + " - ";
        EXPECT_EQ(message(e).substr(0, expected.size()), expected);
    }
}

TEST(NetworkAddressTest, RawFormLengthAndPort)
{
    NetworkAddressPtr v4 = address("127.0.0.1", "80");
    NetworkAddressPtr v6 = address("::1", "80");
    // With no buffer the call returns the full length needed: 16 bytes for sockaddr_in, 28 for
    // sockaddr_in6.
    EXPECT_EQ(v4->getRawAddress(nullptr, 0), 16u);
    EXPECT_EQ(v6->getRawAddress(nullptr, 0), 28u);
    unsigned char small[4] = {};
    // A buffer that is too short gets the leading bytes, and the result is the count copied, 4,
    // instead of the full 28.
    EXPECT_EQ(v6->getRawAddress(small, sizeof small), 4u);
    // The family is the first field, two bytes with the low one first, so it can be checked from
    // the truncated copy.
    EXPECT_EQ(small[0] | small[1] << 8, AF_INET6);
    EXPECT_EQ(portOf(*v4), 80);
    EXPECT_EQ(portOf(*v6), 80);

    // A copy of the raw bytes is the same address; another family has no port.
    unsigned char raw[28];
    const std::size_t length = v6->getRawAddress(raw, sizeof raw);
    NetworkAddressPtr copy = net().createAddr(raw, length);
    EXPECT_TRUE(copy->equalTo(*v6));
    EXPECT_FALSE(copy->equalTo(*v4));
    EXPECT_EQ(text(copy->asString(false)), "::1:80");
    // Only the family is set. Its high byte stays 0, and portOf gives -1 because this family has
    // no port to read.
    unsigned char other[16] = {};
    other[0] = AF_UNIX;
    EXPECT_EQ(portOf(*net().createAddr(other, sizeof other)), -1);
}

TEST(NetworkAddressTest, AStreamSourceMadeFromRawBytesConnects)
{
    // The bound address of a listener is a raw copy; a connecting source made from it asks for TCP.
    RefCntPtr<INetworkStreamSource> server = listenOn("127.0.0.1");
    NetworkAddressPtr bound = server->getLocalAddress();
    RefCntPtr<INetworkStreamSource> client = net().createStreamSource(*bound, sourceConnect, 1, 30000, 30000);
    // One thread can play both ends: the listening socket queues the finished connection, so the
    // connect need not wait for the server's getNext().
    NetworkStreamPtr outgoing = client->getNext();
    NetworkStreamPtr incoming = server->getNext();
    writeAll(*outgoing, "ping");
    EXPECT_EQ(readExactly(*incoming, 4), "ping");
    // The client's port is chosen by the system, so only the ten characters up to and including
    // the colon are compared.
    EXPECT_EQ(text(server->getPeerAddress()->asString(false)).substr(0, 10), "127.0.0.1:");
}
