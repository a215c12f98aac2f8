#include "framework/platform/ThreadExceptionHook.h"

#include <exception>

#include "framework/core/Exception.h"
#include "framework/core/StdException.h"
#include "framework/core/UnknownException.h"
#include "framework/platform/AppBase.h"

namespace Corvane
{

namespace
{

void report(const Exception& exception) noexcept
{
    try
    {
        AppBase::current().onThreadException(exception);
    }
    catch (...)
    {
    }
}

} // namespace

void passToThreadExceptionHook(const CodeLocation& location) noexcept
{
    try
    {
        throw;
    }
    catch (const Exception& exception)
    {
        report(exception);
    }
    catch (const std::exception& exception)
    {
        try
        {
            report(StdException(location, exception));
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            report(UnknownException(location));
        }
        catch (...)
        {
        }
    }
}

} // namespace Corvane
