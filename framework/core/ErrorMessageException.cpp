/*
 * Carries a free text as an exception and returns it unchanged as the message.
 */
#include "framework/core/ErrorMessageException.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

ErrorMessageException::ErrorMessageException(const CodeLocation& location, const String& text)
    : Exception(location), m_text(text)
{
}

const char* ErrorMessageException::getStaticDesc() const
{
    return "This kind exception is used in rare cases to report situations with very low probability, or to "
           "report "
           "general failures. ";
}

void ErrorMessageException::message(ExceptionMsg& msg) const
{
    // The text is an argument, not the pattern, so the pattern stays fixed whatever it contains.
    msg.setPattern("%1") << m_text;
}

} // namespace Corvane
