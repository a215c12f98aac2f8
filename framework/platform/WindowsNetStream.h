// A connected TCP stream over a non-blocking socket that it owns. Every read, write and peek that cannot
// go on at once waits for readiness with the stream's timeout and raises NetworkTimeoutException when the
// wait runs out. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/platform/INetworkStream.h"
#include "framework/platform/WindowsSocketResource.h"

namespace Corvane
{

class WindowsNetStream : public INetworkStream, public INetworkSocket
{
public:
    // Takes the socket (switched to non-blocking mode).
    WindowsNetStream(SocketHandle socket, std::int32_t timeout) noexcept;
    WindowsNetStream(const WindowsNetStream&) = delete;
    WindowsNetStream& operator=(const WindowsNetStream&) = delete;
    ~WindowsNetStream() noexcept(false) override;

    // 0 once the peer has closed the connection.
    std::size_t read(void* buffer, std::size_t size) override;
    // The bytes the system accepted, maybe fewer than size.
    std::size_t write(const void* buffer, std::size_t size) override;
    // Without a buffer: the bytes waiting, at once and without an error.
    std::size_t peek(void* buffer, std::size_t size) override;
    // False only when the socket is readable and no byte waits (the peer closed).
    bool canRead() override;
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override;

    std::uint32_t getDefaultWait() override { return waitReadable; }
    void setWaitHandler(INetworkWaitingObject* handler) override { resource.setWaitHandler(handler); }
    void setTimeout(std::int32_t timeout) override { resource.setTimeout(timeout); }
    [[nodiscard]] std::int32_t getTimeout() override { return resource.getTimeout(); }
    std::uint32_t wait(std::uint32_t waitBits, std::int32_t timeout) override;

    SocketHandle getSocket(std::uint32_t index) override
    {
        return index == 0 ? resource.getSocket() : noSocket;
    }

private:
    // One receive (flags: MSG_PEEK or 0) or send, waiting with the stream's timeout when it cannot go on.
    std::size_t exchange(void* buffer, std::size_t size, int receiveFlags, bool sending);

    WindowsSocketResource resource;
};

} // namespace Corvane
