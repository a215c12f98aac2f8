/*
 * Turns a host and a port text into an address obtained from the network service.
 */
#include "framework/platform/NetworkAddress.h"

#include "framework/platform/WindowsNetService.h"

namespace Corvane
{

NetworkAddress::NetworkAddress(ConstStringT<char> host, ConstStringT<char> port)
    : address(WindowsNetService::getInstance().createAddr(host, port))
{
}

} // namespace Corvane
