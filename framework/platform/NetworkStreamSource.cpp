/*
 * Passes requests on to a source made by the network service and keeps a hold on the last stream
 * delivered.
 */
#include "framework/platform/NetworkStreamSource.h"

#include "framework/platform/WindowsNetService.h"

namespace Corvane
{

// The address is dereferenced here, so it must not be empty.
NetworkStreamSource::NetworkStreamSource(std::int32_t count, std::int32_t waitTimeout,
                                         std::int32_t streamTimeout, std::uint32_t mode,
                                         const NetworkAddress& address)
    : source(WindowsNetService::getInstance().createStreamSource(*address, mode, count, waitTimeout,
                                                                 streamTimeout))
{
}

NetworkStreamSource::~NetworkStreamSource() noexcept(false)
{
    current.release();
}

bool NetworkStreamSource::hasItems()
{
    current.release();
    return source->hasItems();
}

NetworkStreamPtr NetworkStreamSource::getNext()
{
    // Released before the call: the assignment alone would keep the old stream until the new one
    // had arrived.
    current.release();
    current = source->getNext();
    return current;
}

} // namespace Corvane
