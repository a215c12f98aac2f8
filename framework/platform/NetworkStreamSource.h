// A TCP stream source by value: the source made for it by the network service and the stream it delivered
// last. Asking for the next stream (or whether there is one) first lets go of the current one.
#pragma once

#include <cstdint>

#include "framework/platform/INetworkStream.h"
#include "framework/platform/NetworkAddress.h"

namespace Corvane
{

class NetworkStreamSource
{
public:
    // mode: sourceAutomatic, sourceConnect or sourceListen (INetworkServices.h).
    NetworkStreamSource(std::int32_t count, std::int32_t waitTimeout, std::int32_t streamTimeout,
                        std::uint32_t mode, const NetworkAddress& address);
    NetworkStreamSource(const NetworkStreamSource&) = delete;
    NetworkStreamSource& operator=(const NetworkStreamSource&) = delete;
    // The current stream goes first, then the source.
    ~NetworkStreamSource() noexcept(false);

    bool hasItems();
    NetworkStreamPtr getNext();
    [[nodiscard]] INetworkStreamSource& getSource() const { return *source; }

private:
    RefCntPtr<INetworkStreamSource> source;
    NetworkStreamPtr current;
};

} // namespace Corvane
