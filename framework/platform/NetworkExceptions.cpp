/*
 * Builds the texts of the network errors. A message method sets its pattern and feeds it the
 * stored values; errors with a system error number then let the base class add its part, so the
 * pattern has to come first. The two address errors get their text from addressText at the time
 * the message is built, not when the error is thrown.
 */
#include "framework/platform/NetworkExceptions.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

const char* NetworkIOError::getStaticDesc() const
{
    return "General network I/O error. Note that error code can be platform specific";
}

void NetworkIOError::message(ExceptionMsg& msg) const
{
    msg.setPattern("Network I/O error: ");
    ErrNoWithDescException::message(msg);
}

const char* NetworkPortOpenException::getStaticDesc() const
{
    return "Exception is thrown, when server application is trying to open local port, while port is "
           "already used. It can be also another problem for example resource leaking, or resource "
           "exhausting";
}

void NetworkPortOpenException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Network: Unable to open local port: %1. ") << m_port;
    ErrNoException::message(msg);
}

NetworkAddressException::~NetworkAddressException() noexcept
{
    try
    {
        // Released inside the try, since the member's own destructor runs after this body, beyond
        // the reach of the catch. An exception that leaves a noexcept destructor ends the program.
        m_address.release();
    }
    catch (...)
    {
    }
}

StringCore<char> NetworkAddressException::addressText() const
{
    // 6 is the length of the text without its terminator.
    if (m_address.isNull())
        return StringCore<char>("<null>", 6);
    return m_address->asString(false);
}

void NetworkConnectFailedException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Unable to make connection to address: '%1' ") << addressText();
}

void NetworkInvalidAddressException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Invalid network address:  '%1' ") << addressText();
}

const char* NetworkResolveError::getStaticDesc() const
{
    return "Given address cannot be resolved";
}

void NetworkResolveError::message(ExceptionMsg& msg) const
{
    msg.setPattern("Unable to resolve network address: '%1' - ") << getDescription();
    // The error number's part only: the description is already in the pattern.
    ErrNoException::message(msg); // NOLINT(bugprone-parent-virtual-call)
}

void NetworkTimeoutException::message(ExceptionMsg& msg) const
{
    // Stays for a number outside the four operations: 3 gives "CONNECT", 7 gives "UNKNOWN".
    const char* operation = "UNKNOWN";
    switch (m_operation)
    {
    case opRead:
        operation = "READ";
        break;
    case opWrite:
        operation = "WRITE";
        break;
    case opConnect:
        operation = "CONNECT";
        break;
    case opListen:
        operation = "LISTEN";
        break;
    default:
        break;
    }
    // A read with a limit of 5000 gives "Network timeout during operation: READ. Timeout: 5000
    // ms,".
    msg.setPattern("Network timeout during operation: %1. Timeout: %2 ms,") << operation << m_timeout;
}

} // namespace Corvane
