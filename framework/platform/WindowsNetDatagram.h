// One datagram of a datagram source: the payload it arrived with (read side), the payload to send (write
// side) and the socket address of its peer. It lives in its source's allocator and keeps the source alive;
// releasing it with an answer written and a peer still set sends the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/core/MemFile.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SmallAlloc.h"
#include "framework/platform/INetworkDatagram.h"
#include "framework/platform/INetworkResource.h"

namespace Corvane
{

class WindowsNetDgamSource;

class WindowsNetDatagram : public INetworkDatagram
{
public:
    static constexpr std::size_t maxPeerLength = 64;

    explicit WindowsNetDatagram(WindowsNetDgamSource& source);
    WindowsNetDatagram(const WindowsNetDatagram&) = delete;
    WindowsNetDatagram& operator=(const WindowsNetDatagram&) = delete;
    // Sends an unsent answer unless an exception is unwinding; a failure of that send propagates.
    ~WindowsNetDatagram() noexcept(false) override;

    // Made only in the source's allocator, and given back there.
    static void* operator new(std::size_t) = delete;
    void operator delete(WindowsNetDatagram* self, std::destroying_delete_t);

    std::size_t read(void* buffer, std::size_t size) override { return received.read(buffer, size); }
    std::size_t write(const void* buffer, std::size_t size) override { return outgoing.write(buffer, size); }
    std::size_t peek(void* buffer, std::size_t size) override { return received.peek(buffer, size); }
    bool canRead() override { return received.canRead(); }
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override { return received.dataReady(); }

    std::size_t read(void* buffer, std::size_t size, std::uint64_t offset) override
    {
        return received.read(buffer, size, offset);
    }
    std::size_t write(const void* buffer, std::size_t size, std::uint64_t offset) override
    {
        return outgoing.write(buffer, size, offset);
    }
    void setSize(std::uint64_t size) override { outgoing.setSize(size); }
    std::uint64_t size() override { return received.size(); }

    NetworkAddressPtr getPeerAddress() override;
    [[nodiscard]] bool isFrom(INetworkAddress& address) override;
    void send() override;
    void sendTo(INetworkAddress& address) override;
    void clearPeerAddress() override;
    void rewind() override { received.setPosition(0); }
    void clearOutput() override;
    std::int32_t getId() override;

    // The source's side: receive one datagram from the socket into this one; address a new datagram.
    void receiveFrom(SocketHandle socket);
    void setPeer(INetworkAddress& address);

private:
    void sendBytes(const void* peerBytes, std::size_t peerSize);

    MemFile<SmallAlloc<4096>> received;
    MemFile<SmallAlloc<4096>> outgoing;
    RefCntPtr<WindowsNetDgamSource> source;
    alignas(8) unsigned char peer[maxPeerLength] = {};
    std::uint32_t peerLength = 0;
    NetworkAddressPtr peerObject;
    std::int32_t id = -1;
    int uncaughtAtCreation;
};

} // namespace Corvane
