// The address of the network service: a resolver result list in the system's layout and the routine that
// frees it (the resolver's own, or the heap's for a list copied from a raw socket address). The address
// owns the list; only the first entry names the address, a connecting source tries every entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/RefCntPtr.h"
#include "framework/platform/INetworkAddress.h"

struct addrinfo;

namespace Corvane
{

class WindowsNetAddress : public INetworkAddress,
                          public virtual RefCntObj,
                          public virtual IInterface,
                          public INetworkAddrEx
{
public:
    using ReleaseFn = void (*)(addrinfo* entries);

    // Flags of the first entry: the host was empty; the family was open and the first result is IPv6.
    static constexpr int flagPassive = 0x1;
    static constexpr int flagDualStack = 0x800;

    WindowsNetAddress(addrinfo* entries, ReleaseFn release) noexcept;
    WindowsNetAddress(const WindowsNetAddress&) = delete;
    WindowsNetAddress& operator=(const WindowsNetAddress&) = delete;
    ~WindowsNetAddress() noexcept(false) override;

    // One entry copying length bytes of a socket address (stream type, the system's protocol for it).
    // OutOfMemoryException when the copy cannot be allocated.
    static RefCntPtr<WindowsNetAddress> fromRaw(const void* bytes, std::size_t length);

    StringCore<char> asString(bool resolveNames) override;
    bool equalTo(INetworkAddress& other) override;
    std::size_t getRawAddress(void* buffer, std::size_t size) override;
    bool setReuseAddr(bool reuse) override;
    std::int32_t getPort() override;

    [[nodiscard]] addrinfo* getEntries() const { return entries; }
    [[nodiscard]] bool getReuseAddr() const { return reuseAddr; }

private:
    addrinfo* entries;
    ReleaseFn release;
    bool reuseAddr = false;
};

} // namespace Corvane
