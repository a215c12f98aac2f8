// Errors of threads: busy object, thread not started by the system, no framework thread, not running.
#pragma once

#include <cstdint>

#include "framework/core/ErrNoException.h"
#include "framework/core/ExceptionClone.h"

namespace Corvane
{

class ThreadException : public virtual Exception
{
public:
    ThreadException() = default;
    ThreadException(const ThreadException&) = default;
};

class ThreadBusyException : public ThreadException
{
public:
    explicit ThreadBusyException(const CodeLocation& location) : Exception(location) {}
    ThreadBusyException(const ThreadBusyException&) = default;
    CORVANE_EXCEPTION_COPIES(ThreadBusyException)

    void message(ExceptionMsg& msg) const override;
};

class UnableToStartThreadException : public ThreadException, public ErrNoWithDescException
{
public:
    UnableToStartThreadException(const CodeLocation& location, std::uint32_t errorNr);
    UnableToStartThreadException(const UnableToStartThreadException&) = default;
    CORVANE_EXCEPTION_COPIES(UnableToStartThreadException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override { ErrNoWithDescException::message(msg); }
};

class NoCurrentThreadException : public ThreadException
{
public:
    NoCurrentThreadException(const CodeLocation& location, std::uint32_t threadId)
        : Exception(location), m_threadId(threadId)
    {
    }
    NoCurrentThreadException(const NoCurrentThreadException&) = default;
    CORVANE_EXCEPTION_COPIES(NoCurrentThreadException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] std::uint32_t getThreadId() const { return m_threadId; }

private:
    std::uint32_t m_threadId;
};

class ThreadNotRunningException : public ThreadException
{
public:
    explicit ThreadNotRunningException(const CodeLocation& location) : Exception(location) {}
    ThreadNotRunningException(const ThreadNotRunningException&) = default;
    CORVANE_EXCEPTION_COPIES(ThreadNotRunningException)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
