/*
 * Renders a failed system call as its error number followed by the system's text for it; the
 * derived exception puts its description in front and leaves the rest to the base.
 */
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
    // Bounds the scan below even if the lookup filled the whole buffer.
    text[2047] = 0;
    if (!found)
    {
        msg.setPattern("%1") << L"<n/a>";
        return;
    }
    // The system's texts end with a line break, which would stand before the ", because:" of a chain.
    std::size_t length = 0;
    while (length < 2047 && text[length] != 0)
        ++length;
    // A text of white space alone shrinks to length 0 and adds an empty piece, not "<n/a>".
    while (length > 0 && (text[length - 1] == L' ' || (text[length - 1] >= 9 && text[length - 1] <= 13)))
        --length;
    msg.setPattern("%1") << ConstStringT<wchar_t>(text, length);
}

void ErrNoWithDescException::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgErrNoDescription) << m_description;
    ErrNoException::message(msg);
}

} // namespace Corvane
