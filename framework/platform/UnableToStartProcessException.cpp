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
    // Its own text replaces the parent's.
    ErrNoException::message(msg); // NOLINT(bugprone-parent-virtual-call)
}

} // namespace Corvane
