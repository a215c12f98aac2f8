/*
 * Captures a caught std::exception as its own copy of the text plus a pointer to the type_info, so
 * the message can be formed after the caught object is gone. A framework exception gets a fixed
 * text instead, and its details travel as the attached reason.
 */
#include "framework/core/StdException.h"

#include <cstring>
#include <string>

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"
#include "framework/core/TypeName.h"

namespace Corvane
{

namespace
{

String textOf(const std::exception& caught)
{
    if (dynamic_cast<const Exception*>(&caught))
        return String(L"Corvane exception caught as StdException (see reason)");
    const char* text = caught.what();
    try
    {
        return String(text);
    }
    catch (...)
    {
        // Not UTF-8 (a text in some code page): every byte becomes the character of its value.
    }
    const std::size_t length = text ? std::strlen(text) : 0;
    std::wstring wide(length, L'\0');
    // Going through unsigned char keeps byte 0xE9 at 0x00E9; a signed char would be sign-extended
    // to a different unit.
    for (std::size_t i = 0; i < length; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return String(wide.data(), wide.size());
}

} // namespace

StdException::StdException(const CodeLocation& location, const std::exception& caught)
    : Exception(location), m_text(textOf(caught)), m_type(&typeid(caught))
{
    if (const auto* framework = dynamic_cast<const Exception*>(&caught))
        framework->appendAsReasonTo(*this);
}

void StdException::message(ExceptionMsg& msg) const
{
    const std::string type = _intr::readableTypeName(*m_type);
    msg.setPattern(msgStdException) << m_text << type.c_str();
}

} // namespace Corvane
