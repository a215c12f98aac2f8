// A stream source that listens on a local address and delivers each accepted caller as a stream. It owns
// its listening socket from construction to destruction.
#pragma once

#include <cstdint>

#include "framework/platform/INetworkStream.h"

namespace Corvane
{

class WindowsNetAddress;
class WindowsNetService;

class WindowsNetAccept : public INetworkStreamSource, public INetworkSocket
{
public:
    // Binds and listens on the first entry of the address; NetworkPortOpenException when the port cannot
    // be had.
    WindowsNetAccept(WindowsNetAddress& address, std::int32_t count, std::int32_t waitTimeout,
                     std::int32_t streamTimeout, WindowsNetService& service);
    WindowsNetAccept(const WindowsNetAccept&) = delete;
    WindowsNetAccept& operator=(const WindowsNetAccept&) = delete;
    ~WindowsNetAccept() noexcept(false) override;

    std::uint32_t getDefaultWait() override { return waitReadable; }
    void setWaitHandler(INetworkWaitingObject* handler) override { waitingObject = handler; }
    void setTimeout(std::int32_t timeout) override { waitTimeout = timeout; }
    [[nodiscard]] std::int32_t getTimeout() override { return waitTimeout; }
    // Waits for a caller: 1, or 0 when the timeout ran out. The wait bits are not used.
    std::uint32_t wait(std::uint32_t waitBits, std::int32_t timeout) override;

    [[nodiscard]] bool hasItems() override { return remaining != 0; }
    // Waits for a caller with the wait timeout, then accepts; without a caller the accept fails with the
    // system's would-block error.
    NetworkStreamPtr getNext() override;
    NetworkAddressPtr getPeerAddress() override { return peerAddress; }
    NetworkAddressPtr getLocalAddress() override;

    SocketHandle getSocket(std::uint32_t index) override { return index == 0 ? listening : noSocket; }

private:
    static SocketHandle createListenSocket(WindowsNetAddress& address);

    SocketHandle listening;
    NetworkAddressPtr localAddress;
    NetworkAddressPtr peerAddress;
    std::int32_t remaining;
    std::int32_t waitTimeout;
    std::int32_t streamTimeout;
    INetworkWaitingObject* waitingObject = nullptr;
    WindowsNetService& service;
};

} // namespace Corvane
