#include "framework/core/ErrNoException.h"

#include <windows.h>

#include "framework/core/ExceptionMsg.h"

namespace Corvane {

const char* ErrNoException::getStaticDesc() const
{
    return "Exception contains stored errno. It is thrown when system call failed and error cannot be handled by "
           "different way";
}

void ErrNoException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Error nr: %1 - ") << static_cast<std::int32_t>(m_errorNr);

    wchar_t text[2048] = L"<n/a>";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, m_errorNr,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 2048, nullptr);
    text[2047] = 0;
    msg.setPattern("%1") << static_cast<const wchar_t*>(text);
}

void ErrNoWithDescException::message(ExceptionMsg& msg) const
{
    msg.setPattern("%1 - ") << m_description;
    ErrNoException::message(msg);
}

} // namespace Corvane
