// Errors of the network layer. NetworkConnectFailedException and NetworkInvalidAddressException hold a
// reference to the address they name.
#pragma once

#include <cstdint>

#include "framework/core/ErrNoException.h"
#include "framework/core/ExceptionClone.h"
#include "framework/core/String.h"
#include "framework/platform/INetworkAddress.h"

namespace Corvane
{

// Gives the network layer's failures a common base, so a handler can catch all of them as
// NetworkException or one derived type for its details. Exception is a virtual base, so the
// constructor of the most derived class has to hand it the code location itself. Errors that come
// with a system error number also derive from ErrNoException or ErrNoWithDescException. The values
// are stored at construction, and message turns them into text later.
class NetworkException : public virtual Exception
{
protected:
    NetworkException() = default;
    NetworkException(const NetworkException&) = default;
};

// The general I/O failure: it adds no data of its own, as ErrNoWithDescException takes both the
// number and the description.
class NetworkIOError : public NetworkException, public ErrNoWithDescException
{
public:
    // The location is given twice because the virtual Exception base takes it from here when this
    // is the most derived class.
    NetworkIOError(const CodeLocation& location, std::uint32_t errorNr, const String& description)
        : Exception(location), ErrNoWithDescException(location, errorNr, description)
    {
    }
    NetworkIOError(const NetworkIOError&) = default;
    CORVANE_EXCEPTION_COPIES(NetworkIOError)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
};

class NetworkPortOpenException : public NetworkException, public ErrNoException
{
public:
    // The port comes before the error number. Both have the same type, so the compiler accepts
    // them swapped.
    NetworkPortOpenException(const CodeLocation& location, std::uint32_t port, std::uint32_t errorNr)
        : Exception(location), ErrNoException(location, errorNr), m_port(port)
    {
    }
    NetworkPortOpenException(const NetworkPortOpenException&) = default;
    CORVANE_EXCEPTION_COPIES(NetworkPortOpenException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] std::uint32_t getPort() const { return m_port; }

private:
    std::uint32_t m_port;
};

// Base of the two errors that name an address ("<null>" without one).
class NetworkAddressException : public NetworkException
{
public:
    // Lets go of the address; an error of that is dropped (an exception must not raise on its way out).
    ~NetworkAddressException() noexcept override;
    [[nodiscard]] const NetworkAddressPtr& getAddress() const { return m_address; }

protected:
    // A null address is allowed; the message then shows "<null>".
    explicit NetworkAddressException(INetworkAddress* address) : m_address(address) {}
    NetworkAddressException(const NetworkAddressException&) = default;
    // The numeric text of the address, or "<null>".
    [[nodiscard]] StringCore<char> addressText() const;

private:
    // Held for the life of the exception, so the address can still be asked for its text after the
    // thrower has let go of its own reference.
    NetworkAddressPtr m_address;
};

// Differs from NetworkInvalidAddressException in type and message text alone, so a handler tells
// the two apart by its catch clause.
class NetworkConnectFailedException : public NetworkAddressException
{
public:
    NetworkConnectFailedException(const CodeLocation& location, INetworkAddress* address)
        : Exception(location), NetworkAddressException(address)
    {
    }
    NetworkConnectFailedException(const NetworkConnectFailedException&) = default;
    CORVANE_EXCEPTION_COPIES(NetworkConnectFailedException)

    void message(ExceptionMsg& msg) const override;
};

// Says that the address itself is unusable, where NetworkConnectFailedException says that no
// connection to it came about.
class NetworkInvalidAddressException : public NetworkAddressException
{
public:
    NetworkInvalidAddressException(const CodeLocation& location, INetworkAddress* address)
        : Exception(location), NetworkAddressException(address)
    {
    }
    NetworkInvalidAddressException(const NetworkInvalidAddressException&) = default;
    CORVANE_EXCEPTION_COPIES(NetworkInvalidAddressException)

    void message(ExceptionMsg& msg) const override;
};

// The description is the host, ":" and the port; the error number is the resolver's result.
class NetworkResolveError : public NetworkException, public ErrNoWithDescException
{
public:
    // Host "example" and port "80" give the description "example:80", which message puts between
    // quotes ahead of the error number's part.
    NetworkResolveError(const CodeLocation& location, std::uint32_t errorNr, const String& description)
        : Exception(location), ErrNoWithDescException(location, errorNr, description)
    {
    }
    NetworkResolveError(const NetworkResolveError&) = default;
    CORVANE_EXCEPTION_COPIES(NetworkResolveError)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
};

// Carries no system error number: the limit that passed and the kind of operation are all it
// tells.
class NetworkTimeoutException : public NetworkException
{
public:
    // Starts at 1, so a zero names no operation.
    enum Operation : std::int32_t
    {
        opRead = 1,
        opWrite = 2,
        opConnect = 3,
        opListen = 4
    };

    // Takes the operation as a plain number and does not check it. The timeout comes first, and as
    // both have the same type a swapped call compiles.
    NetworkTimeoutException(const CodeLocation& location, std::int32_t timeout, std::int32_t operation)
        : Exception(location), m_timeout(timeout), m_operation(operation)
    {
    }
    NetworkTimeoutException(const NetworkTimeoutException&) = default;
    CORVANE_EXCEPTION_COPIES(NetworkTimeoutException)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] std::int32_t getTimeout() const { return m_timeout; }
    [[nodiscard]] std::int32_t getOperation() const { return m_operation; }

private:
    // In milliseconds, the unit that message prints.
    std::int32_t m_timeout;
    std::int32_t m_operation;
};

} // namespace Corvane
