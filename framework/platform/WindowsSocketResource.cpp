/*
 * Ties a socket's life to the object: the destructor hands the socket and its waiting object to
 * SocketCalls for closing, and wait passes its selection there too.
 */
#include "framework/platform/WindowsSocketResource.h"

#include "framework/platform/SocketCalls.h"

namespace Corvane
{

WindowsSocketResource::WindowsSocketResource(SocketHandle handle, std::uint32_t wait, bool borrowed) noexcept
    : socket(handle), defaultWait(wait), keepOpen(borrowed)
{
}

WindowsSocketResource::~WindowsSocketResource() noexcept(false)
{
    // A borrowed socket is left alone entirely; its waiting object is not detached either.
    if (keepOpen)
        return;
    INetworkWaitingObject* handler = waitingObject;
    waitingObject = nullptr;
    SocketCalls::detachAndClose(handler, &socket, 1);
}

std::uint32_t WindowsSocketResource::wait(std::uint32_t waitBits, std::int32_t milliseconds)
{
    return SocketCalls::waitFor(socket, waitBits == 0 ? waitReadable : waitBits, milliseconds,
                                "Corvane::WindowsSocketResource::wait", __LINE__, L"select failed");
}

} // namespace Corvane
