/*
 * Fills the message pattern with the parameter number first and the text second, unchanged.
 */
#include "framework/core/InvalidParamException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"

namespace Corvane
{

void InvalidParamException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgInvalidParam) << m_paramNr << m_text;
}

} // namespace Corvane
