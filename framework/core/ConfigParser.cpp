/*
 * Composes the text of an INI syntax error from its code and the text read so far, and strips INI
 * white space from both ends of the bytes the tokenizer gathers.
 */
#include "framework/core/ConfigParser.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

ConfigParserError::ConfigParserError(const CodeLocation& location, std::uint32_t code,
                                     const StringCore<char>& text)
    : Exception(location), m_code(code), m_text(text)
{
}

ConfigParserError::~ConfigParserError() = default;

void ConfigParserError::message(ExceptionMsg& msg) const
{
    // The texts are read by callers and logs as they are, misspellings included.
    const char* text;
    switch (m_code)
    {
    case unclosedSection:
        text = "Unclosed section name";
        break;
    case missingSeparator:
        text = "expecting serparator =";
        break;
    case unclosedQuote:
        text = "Excepting end of quoted value";
        break;
    default:
        text = "unexcepted error";
        break;
    }
    msg.setPattern(text);
    // This piece follows the first: code 1 with the text "abc" gives "expecting serparator = (at:
    // abc)".
    msg.setPattern(" (at: %1)") << m_text;
}

namespace _intr
{

StringCore<char> trimIniText(const char* text, std::size_t length)
{
    std::size_t begin = 0;
    std::size_t end = length;
    while (begin < end && isIniSpace(text[begin]))
        ++begin;
    // The bound is begin, so a text of white space alone ends up empty; " ab " gives begin 1 and
    // end 3.
    while (end > begin && isIniSpace(text[end - 1]))
        --end;
    return StringCore<char>(text + begin, end - begin);
}

} // namespace _intr

} // namespace Corvane
