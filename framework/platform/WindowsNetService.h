// The process-wide network service: starts the socket library on first use, knows whether IPv6 sockets can
// be made, and makes addresses, stream sources, datagram sources and event listeners. Built once
// (getInstance) and destroyed at exit with the other lazily built objects, which ends the socket library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/platform/INetworkServices.h"

namespace Corvane
{

class WindowsNetService : public INetworkServices, public INetworkServicesIP
{
public:
    // Starts the socket library (ErrNoException with its result when it refuses) and probes IPv6.
    WindowsNetService();
    WindowsNetService(const WindowsNetService&) = delete;
    WindowsNetService& operator=(const WindowsNetService&) = delete;
    ~WindowsNetService() noexcept(false) override;

    static WindowsNetService& getInstance();

    RefCntPtr<INetworkStreamSource> createStreamSource(INetworkAddress& address, std::uint32_t mode,
                                                       std::int32_t count, std::int32_t waitTimeout,
                                                       std::int32_t streamTimeout) override;
    RefCntPtr<INetworkDatagramSource> createDatagramSource(std::uint32_t localPort,
                                                           std::uint32_t defaultWait) override;
    NetworkAddressPtr createAddr(const void* bytes, std::size_t length) override;
    NetworkAddressPtr createAddr(ConstStringT<char> host, ConstStringT<char> port) override;
    NetworkAddressPtr createAddr(ConstStringT<char> text, std::uint32_t defaultPort) override;
    NetworkAddressPtr createAddr(ConstStringT<char> host, ConstStringT<char> port,
                                 std::uint32_t family) override;
    NetworkAddressPtr createAddr(ConstStringT<char> text, std::uint32_t defaultPort,
                                 std::uint32_t family) override;
    NetworkAddressPtr createAddr(const char* text, std::uint32_t defaultPort) = delete;
    NetworkEventListenerPtr createEventListener() override;
    INetworkWaitingObject* createWaitingObject() override;

    [[nodiscard]] bool isIPv4Only() override { return ipv4Only; }
    ConstStringT<char> getLocalHostText(std::uint32_t family) override;

private:
    // Holds the socket library's start-up record: started by the constructor, ended by the destructor.
    class InitWinSock
    {
    public:
        InitWinSock();
        InitWinSock(const InitWinSock&) = delete;
        InitWinSock& operator=(const InitWinSock&) = delete;
        ~InitWinSock();

    private:
        alignas(8) unsigned char record[512];
    };

    InitWinSock winSock;
    bool ipv4Only;
};

} // namespace Corvane
