/*
 * Streams the offending byte, widened to a 32-bit number, in base 16, then sets the radix back to
 * 10.
 */
#include "framework/core/InvalidUTF8Character.h"

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionTexts.h"

namespace Corvane
{

void InvalidUTF8Character::message(ExceptionMsg& msg) const
{
    msg.setPattern(msgInvalidUTF8Character)
        << FormatOption{FormatOption::radix, 16} << static_cast<std::uint32_t>(m_byte)
        << FormatOption{FormatOption::radix, 10};
}

} // namespace Corvane
