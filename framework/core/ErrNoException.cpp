#include "framework/core/ErrNoException.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"
#include "framework/core/SystemHooks.h"

namespace Corvane
{

const char* ErrNoException::getStaticDesc() const
{
    return "Exception contains stored errno. It is thrown when system call failed and error cannot be "
           "handled by "
           "different way";
}

void ErrNoException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgErrNo) << static_cast<std::int32_t>(m_errorNr);

    wchar_t text[2048] = {};
    const bool found = systemErrorText(m_errorNr, text, 2048);
    text[2047] = 0;
    msg.setPattern("%1") << (found ? static_cast<const wchar_t*>(text) : L"<n/a>");
}

void ErrNoWithDescException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgErrNoDescription) << m_description;
    ErrNoException::message(msg);
}

} // namespace Corvane
