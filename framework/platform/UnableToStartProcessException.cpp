#include "framework/platform/UnableToStartProcessException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/platform/UrlCredentials.h"

namespace Corvane
{

UnableToStartProcessException::UnableToStartProcessException(const CodeLocation& location,
                                                             std::uint32_t errorNr, const String& commandLine)
    : Exception(location), ErrNoWithDescException(location, errorNr, hideUrlCredentials(commandLine))
{
}

void UnableToStartProcessException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Unable to start process '%1' ") << getDescription();
    ErrNoException::message(msg);
}

} // namespace Corvane
