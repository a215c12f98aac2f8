/*
 * Supplies the fixed description and the message text of the null pointer error; its pattern is
 * set without arguments.
 */
#include "framework/core/NullPointerException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"

namespace Corvane
{

const char* NullPointerException::getStaticDesc() const
{
    return "Try to reference object with NULL or nil pointer";
}

void NullPointerException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgNullPointer);
}

} // namespace Corvane
