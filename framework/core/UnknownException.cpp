/*
 * Fills in a fixed message text, with no arguments, for a caught object that offers no details.
 */
#include "framework/core/UnknownException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"

namespace Corvane
{

void UnknownException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgUnknownException);
}

} // namespace Corvane
