#include "framework/platform/ThreadExceptions.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

void ThreadBusyException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Thread object is busy (exception)");
}

UnableToStartThreadException::UnableToStartThreadException(const CodeLocation& location,
                                                           std::uint32_t errorNr)
    : Exception(location), ErrNoWithDescException(location, errorNr, String(L"Unable to start thread"))
{
}

const char* UnableToStartThreadException::getStaticDesc() const
{
    return "System rejected the request to star new thread. This situation is not expected and cannot be "
           "handled. "
           "Explore the error code to see what has happened.";
}

const char* NoCurrentThreadException::getStaticDesc() const
{
    return "Currently running thread has not been created by the Corvane library. Every thread in the "
           "Corvane "
           "library need an instance of the Thread class associated with it. Current thread has none. To "
           "allow to "
           "run foreing threads inside of the Corvane library, the very first action of such thread should "
           "be "
           "function Thread::attach(). This will associate choosen instance with the thread and you will "
           "able to "
           "use Corvane objects to work with this thread. ";
}

void NoCurrentThreadException::message(ExceptionMsg& msg) const
{
    msg.setPattern("No Thread instance is associated with the current thread");
}

void ThreadNotRunningException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Operation is not defined because thread is not running");
}

} // namespace Corvane
