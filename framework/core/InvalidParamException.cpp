#include "framework/core/InvalidParamException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane {

void InvalidParamException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Invalid parameter %1: '%2'") << m_paramNr << m_text;
}

} // namespace Corvane
