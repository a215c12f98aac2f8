// The socket library calls that the network classes share: the socket options they set, closing, waiting
// for readiness, the last error. Every function works on a raw socket handle the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/platform/INetworkResource.h"

namespace Corvane::SocketCalls
{

// The socket library's last error.
std::uint32_t lastError();
void close(SocketHandle socket);
void setNonBlocking(SocketHandle socket, bool nonBlocking);
// Child processes do not inherit the handle.
void setNotInheritable(SocketHandle socket);
// The IPv6-only option; 0 lets an IPv6 socket reach IPv4 peers too. The result is not examined.
void setIPv6Only(SocketHandle socket, bool only);
// Detaches the waiting object (when set), then closes the sockets, also when the detach raises.
void detachAndClose(INetworkWaitingObject* handler, const SocketHandle* sockets, std::size_t count);
// The socket's pending error (a failed connect reports its reason here).
std::uint32_t pendingError(SocketHandle socket);
// Bytes waiting to be read; 0 when the system cannot say.
std::size_t waitingBytes(SocketHandle socket);
// Readiness selection on one socket: the wait bits that became ready, 0 when the timeout ran out (-1 waits
// or any negative value, waits without limit). A selection error raises NetworkIOError with the description.
std::uint32_t waitFor(SocketHandle socket, std::uint32_t waitBits, std::int32_t timeout, const char* site,
                      int line, const wchar_t* description);

} // namespace Corvane::SocketCalls
