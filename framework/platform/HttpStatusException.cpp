/*
 * Builds the error text from numbered arguments: the URL, streamed first, fills %1, the status %2.
 */
#include "framework/platform/HttpStatusException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

void HttpStatusException::message(ExceptionMsg& msg) const
{
    msg.setPattern("HTTP unexpected status: %2 while trying to download: %1") << m_url << m_status;
}

} // namespace Corvane
