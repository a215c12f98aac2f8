// A stream source that makes a new outgoing TCP connection for every request: it starts a connect to up to
// 4 resolver entries of the target at once and keeps the first that completes. Between requests it holds
// no socket; the sockets of one attempt are its own until one of them becomes the stream's.
#pragma once

#include <cstdint>

#include "framework/core/RefCntPtr.h"
#include "framework/platform/INetworkStream.h"

namespace Corvane
{

class WindowsNetAddress;
class WindowsNetService;

class WindowsNetConnect : public INetworkStreamSource, public INetworkSocket
{
public:
    static constexpr std::uint32_t maxPending = 4;

    WindowsNetConnect(WindowsNetAddress& target, std::int32_t count, std::int32_t connectTimeout,
                      std::int32_t streamTimeout, WindowsNetService& service);
    WindowsNetConnect(const WindowsNetConnect&) = delete;
    WindowsNetConnect& operator=(const WindowsNetConnect&) = delete;
    ~WindowsNetConnect() noexcept(false) override;

    std::uint32_t getDefaultWait() override { return waitWritable; }
    void setWaitHandler(INetworkWaitingObject* handler) override { waitingObject = handler; }
    void setTimeout(std::int32_t timeout) override { connectTimeout = timeout; }
    [[nodiscard]] std::int32_t getTimeout() override { return connectTimeout; }
    // Starts the connects when none is pending, then waits until one completes (2), every one failed (2,
    // no socket chosen) or the timeout ran out (0). The wait bits are not used.
    std::uint32_t wait(std::uint32_t waitBits, std::int32_t timeout) override;

    [[nodiscard]] bool hasItems() override { return remaining != 0; }
    NetworkStreamPtr getNext() override;
    NetworkAddressPtr getPeerAddress() override;
    NetworkAddressPtr getLocalAddress() override { return localAddress; }

    // Starts the connects when none is pending; the pending socket at that index.
    SocketHandle getSocket(std::uint32_t index) override;

private:
    void setupSocket();
    NetworkStreamPtr makeConnect();
    // Closes every pending socket but the one kept, and empties the list.
    void closePending(SocketHandle kept);

    NetworkAddressPtr localAddress;
    RefCntPtr<WindowsNetAddress> target;
    std::int32_t remaining;
    std::int32_t connectTimeout;
    std::int32_t streamTimeout;
    SocketHandle chosen = noSocket;
    INetworkWaitingObject* waitingObject = nullptr;
    SocketHandle pending[maxPending] = {};
    std::uint32_t pendingCount = 0;
    // Why the last attempt that ended in an exceptional condition failed.
    std::uint32_t failedError = 0;
    WindowsNetService& service;
};

} // namespace Corvane
