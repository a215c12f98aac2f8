#include "framework/core/ErrNoException.h"

#include <windows.h>

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"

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

    wchar_t text[2048] = L"<n/a>";
    const DWORD written =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, m_errorNr,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 2048, nullptr);
    if (written == 0)
        lstrcpyW(text, L"<n/a>");
    text[2047] = 0;
    msg.setPattern("%1") << static_cast<const wchar_t*>(text);
}

void ErrNoWithDescException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgErrNoDescription) << m_description;
    ErrNoException::message(msg);
}

} // namespace Corvane
