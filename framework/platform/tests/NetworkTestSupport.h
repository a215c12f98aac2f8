// Shared helpers of the network tests: addresses and sources of the network service on loopback, texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/core/Exception.h"
#include "framework/core/String.h"
#include "framework/platform/INetworkServices.h"
#include "framework/platform/WindowsNetService.h"

namespace NetworkTest
{

using namespace Corvane;

inline WindowsNetService& net()
{
    return WindowsNetService::getInstance();
}

inline std::string text(const StringCore<char>& s)
{
    return std::string(s.getData() ? s.getData() : "", s.getLength());
}

inline std::string message(const Exception& e)
{
    return text(e.getMessage().getUtf8());
}

inline NetworkAddressPtr address(const std::string& host, const std::string& port,
                                 std::uint32_t family = familyAny)
{
    return net().createAddr(ConstStringT<char>(host.c_str()), ConstStringT<char>(port.c_str()), family);
}

inline std::int32_t portOf(INetworkAddress& a)
{
    return a.getIfc<INetworkAddrEx>().getPort();
}

// A listening source on an ephemeral port of the host.
inline RefCntPtr<INetworkStreamSource> listenOn(const std::string& host, std::uint32_t family = familyAny,
                                                std::int32_t waitTimeout = 30000)
{
    NetworkAddressPtr local = address(host, "0", family);
    return net().createStreamSource(*local, sourceListen, -1, waitTimeout, 30000);
}

inline std::string listeningPort(INetworkStreamSource& source)
{
    return std::to_string(portOf(*source.getLocalAddress()));
}

inline RefCntPtr<INetworkStreamSource> connectTo(const std::string& host, const std::string& port,
                                                 std::int32_t count = 1, std::int32_t streamTimeout = 30000)
{
    NetworkAddressPtr target = address(host, port);
    return net().createStreamSource(*target, sourceConnect, count, 30000, streamTimeout);
}

inline void writeAll(ISeqFileHandle& stream, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size())
    {
        const std::size_t n = stream.write(data.data() + done, data.size() - done);
        ASSERT_NE(n, 0u);
        done += n;
    }
}

// Reads until the peer closes.
inline std::string readAll(ISeqFileHandle& stream)
{
    std::string all;
    char buffer[4096];
    while (std::size_t n = stream.read(buffer, sizeof buffer))
        all.append(buffer, n);
    return all;
}

inline std::string readExactly(ISeqFileHandle& stream, std::size_t count)
{
    std::string all;
    char buffer[4096];
    while (all.size() < count)
    {
        const std::size_t n = stream.read(buffer, std::min(sizeof buffer, count - all.size()));
        if (n == 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

} // namespace NetworkTest
