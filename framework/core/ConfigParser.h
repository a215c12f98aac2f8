// ConfigParser: tokenizer of INI text read byte by byte from an input chain; it keeps only the entry
// just read (current section, key and value). ConfigParserError reports its syntax errors.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ExceptionClone.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/StringCore.h"

namespace Corvane
{

// Syntax error of an INI text: the code (0 section, 1 key, 2 quoted value) and the text read so far.
class ConfigParserError : public Exception
{
public:
    enum Code : std::uint32_t
    {
        unclosedSection = 0,
        missingSeparator = 1,
        unclosedQuote = 2
    };

    ConfigParserError(const CodeLocation& location, std::uint32_t code, const StringCore<char>& text);
    ConfigParserError(const ConfigParserError& other) = default;
    ~ConfigParserError() override;
    CORVANE_EXCEPTION_COPIES(ConfigParserError)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] std::uint32_t getCode() const { return m_code; }
    [[nodiscard]] const StringCore<char>& getText() const { return m_text; }

private:
    std::uint32_t m_code;
    StringCore<char> m_text;
};

namespace _intr
{
// The INI white space: bytes 9 to 13 and the blank; never the locale's.
inline bool isIniSpace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}
// The bytes of text between the first and the last byte that is not white space, as a new narrow string.
StringCore<char> trimIniText(const char* text, std::size_t length);
} // namespace _intr

template <class Input> class ConfigParser
{
public:
    using Error = ConfigParserError;

    explicit ConfigParser(Input source) : input(source) {}

    // Skips to the first section header and reads it; entries before it are parsed and dropped.
    void findFirstSection()
    {
        for (;;)
        {
            skipWhite();
            if (atEnd())
            {
                section.release();
                return;
            }
            if (input.peek() == '[')
            {
                parseSection();
                return;
            }
            parseField();
        }
    }

    // White space and '#' comments (to the end of their line).
    void skipWhite()
    {
        while (!atEnd())
        {
            char c = input.peek();
            if (_intr::isIniSpace(c))
            {
                input.getNext();
            }
            else if (c == '#')
            {
                input.getNext();
                while (!atEnd() && input.getNext() != '\n')
                {
                }
            }
            else
            {
                return;
            }
        }
    }

    // Reads "[name]"; the caller has seen '[' next.
    void parseSection()
    {
        buffer.clear();
        input.getNext();
        for (;;)
        {
            if (atEnd())
                fail(ConfigParserError::unclosedSection, __LINE__);
            char c = input.peek();
            if (c == ']')
                break;
            if (c == '\r' || c == '\n')
                fail(ConfigParserError::unclosedSection, __LINE__);
            buffer.add(input.getNext());
        }
        section = trimmedBuffer();
        input.getNext();
    }

    // Reads "key=value"; the results become the current key and value.
    void parseField()
    {
        parseFieldName();
        parseValue();
    }

    [[nodiscard]] bool atEnd() { return !input.hasItems(); }
    // The next byte, not consumed; only when not atEnd().
    [[nodiscard]] char peekByte() { return input.peek(); }

    [[nodiscard]] const StringCore<char>& getSection() const { return section; }
    [[nodiscard]] const StringCore<char>& getKey() const { return key; }
    [[nodiscard]] const StringCore<char>& getValue() const { return value; }
    void clearSection() { section.release(); }

private:
    void parseFieldName()
    {
        buffer.clear();
        for (;;)
        {
            if (atEnd())
                fail(ConfigParserError::missingSeparator, __LINE__);
            char c = input.peek();
            if (c == '=')
                break;
            if (c == '\r' || c == '\n' || c == '#')
                fail(ConfigParserError::missingSeparator, __LINE__);
            buffer.add(input.getNext());
        }
        input.getNext();
        key = trimmedBuffer();
    }

    void parseValue()
    {
        buffer.clear();
        // An empty value: "k=" at the end of its line leaves the line break to the next entry.
        if (atEnd() || input.peek() == '\r' || input.peek() == '\n')
        {
            value.release();
            return;
        }
        char first = input.getNext();
        if (first == '"')
        {
            for (;;)
            {
                if (atEnd())
                    fail(ConfigParserError::unclosedQuote, __LINE__);
                char c = input.getNext();
                if (c == '\\')
                {
                    if (atEnd())
                    {
                        buffer.add(c);
                        continue;
                    }
                    char out;
                    if (parseEscape(out))
                        buffer.add(out);
                }
                else if (c == '"')
                {
                    break;
                }
                else if (c == '\r' || c == '\n')
                {
                    fail(ConfigParserError::unclosedQuote, __LINE__);
                }
                else
                {
                    buffer.add(c);
                }
            }
        }
        else
        {
            buffer.add(first);
            while (!atEnd())
            {
                char c = input.peek();
                if (c == '\r' || c == '\n' || c == '#')
                    break;
                buffer.add(input.getNext());
            }
        }
        value = trimmedBuffer();
    }

    // The byte after a backslash in a quoted value; false for a line continuation.
    bool parseEscape(char& out)
    {
        char c = input.getNext();
        switch (c)
        {
        case '0':
            out = 0;
            return true;
        case 'a':
            out = 7;
            return true;
        case 'b':
            out = 8;
            return true;
        case 'r':
            out = 13;
            return true;
        case 'n':
            out = 10;
            return true;
        case 't':
            out = 9;
            return true;
        case '\r':
        case '\n':
            while (!atEnd() && _intr::isIniSpace(input.peek()))
                input.getNext();
            return false;
        default:
            out = c;
            return true;
        }
    }

    StringCore<char> trimmedBuffer() const { return _intr::trimIniText(buffer.getData(), buffer.getCount()); }

    // The code names the raising member: 0 parseSection, 1 parseFieldName, 2 parseValue.
    [[noreturn]] void fail(std::uint32_t code, int line) const
    {
        static const char* const names[3] = {
            _intr::memberFunctionName(typeid(ConfigParser), "parseSection"),
            _intr::memberFunctionName(typeid(ConfigParser), "parseFieldName"),
            _intr::memberFunctionName(typeid(ConfigParser), "parseValue"),
        };
        const char* fn = names[code];
        throw ConfigParserError(CodeLocation{fn, line, fn}, code,
                                StringCore<char>(buffer.getData(), buffer.getCount()));
    }

    Input input;
    AutoArrayT<char, StdAlloc> buffer;
    StringCore<char> section;
    StringCore<char> key;
    StringCore<char> value;
};

} // namespace Corvane
