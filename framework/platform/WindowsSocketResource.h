// The socket part of the network objects: one socket handle, its timeout, its default wait bits and an
// optional waiting object. It owns the socket and closes it when destroyed, unless it only borrows the
// socket (keepOpen) to check a socket that belongs to someone else.
#pragma once

#include <cstdint>

#include "framework/platform/INetworkResource.h"

namespace Corvane
{

class WindowsSocketResource : public INetworkResource
{
public:
    explicit WindowsSocketResource(SocketHandle socket, std::uint32_t defaultWait = waitReadable,
                                   bool keepOpen = false) noexcept;
    WindowsSocketResource(const WindowsSocketResource&) = delete;
    WindowsSocketResource& operator=(const WindowsSocketResource&) = delete;
    // Detaches the waiting object and closes the socket, unless it is kept open.
    ~WindowsSocketResource() noexcept(false) override;

    std::uint32_t getDefaultWait() override { return defaultWait; }
    void setWaitHandler(INetworkWaitingObject* handler) override { waitingObject = handler; }
    void setTimeout(std::int32_t milliseconds) override { timeout = milliseconds; }
    [[nodiscard]] std::int32_t getTimeout() override { return timeout; }
    // A readiness selection on the socket; wait bits 0 count as readable.
    std::uint32_t wait(std::uint32_t waitBits, std::int32_t milliseconds) override;

    [[nodiscard]] INetworkWaitingObject* getWaitHandler() const { return waitingObject; }
    [[nodiscard]] SocketHandle getSocket() const { return socket; }

private:
    SocketHandle socket;
    INetworkWaitingObject* waitingObject = nullptr;
    std::int32_t timeout = -1;
    std::uint32_t defaultWait;
    bool keepOpen;
};

} // namespace Corvane
