// INI tokenizer: grammar, escapes, comments, line ends and the three syntax errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ConfigParser.h"
#include "framework/core/IniConfigT.h"
#include "framework/core/String.h"
#include "framework/core/tests/MemoryStreamForTests.h"

using namespace Corvane;

namespace
{

using Parser = ConfigParser<IniConfigT::Input>;

std::string str(const StringCore<char>& s)
{
    // A null data pointer is replaced by an empty literal, so std::string always gets a valid
    // address.
    return std::string(s.getData() ? s.getData() : "", s.getLength());
}

// Every entry after the first header, in file order, as "section|key|value".
std::vector<std::string> entries(const std::string& text)
{
    Parser p(IniConfigT::Input(SeqFileInput(CorvaneTest::memoryInput(text))));
    std::vector<std::string> out;
    // Stops at the first header. Without one the section name stays empty and the loop below never
    // starts, which gives an empty list. An empty section name ends the loop later on as well.
    p.findFirstSection();
    while (!p.getSection().isEmpty())
    {
        // White space must go before the end test, or blanks after the last entry would be taken
        // for the start of another one. The end test in turn must come before peekByte, which
        // needs a byte to look at.
        p.skipWhite();
        if (p.atEnd())
            break;
        if (p.peekByte() == '[')
        {
            p.parseSection();
            continue;
        }
        p.parseField();
        // The three texts are copied out before the next parse call replaces them.
        out.push_back(str(p.getSection()) + "|" + str(p.getKey()) + "|" + str(p.getValue()));
    }
    return out;
}

std::string utf8(const String& s)
{
    StringCore<char> n = s.getUtf8();
    return std::string(n.getData() ? n.getData() : "", n.getLength());
}

} // namespace

TEST(ConfigParserTest, Grammar)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    // Quoted values are trimmed like bare ones. In them a backslash before an unknown character
    // gives that character, so \q is q, and a backslash before a line break drops the break with
    // the white space after it, so ab and cd join to abcd. Bare values keep quotes and backslashes
    // as they are. A blank between = and the quote already makes the value bare. White space is a
    // fixed set of bytes: 0x0B and 0x0C belong to it, 0xA0 does not.
    const Case cases[] = {
        {"crlf", "[a]\r\nk=v\r\n", {"a|k|v"}},
        {"lf", "[a]\nk=v\n", {"a|k|v"}},
        {"no final break", "[a]\r\nk=v", {"a|k|v"}},
        {"trim bare", "[a]\nk = some value   \n", {"a|k|some value"}},
        {"quoting keeps nothing", "[a]\nk=\"  x  \"\n", {"a|k|x"}},
        {"escapes", "[a]\nk=\"a\\\"b\\\\c\\td\"\n", {"a|k|a\"b\\c\td"}},
        {"escape b", "[a]\nk=\"a\\b\"", {"a|k|a\b"}},
        {"escape others", "[a]\nk=\"\\0x\\a\\r\\n\\q\\\xC3\"", {std::string("a|k|") + '\0' + "x\a\r\nq\xC3"}},
        {"continuation lf", "[a]\nk=\"ab\\\n   cd\"\n", {"a|k|abcd"}},
        {"continuation crlf", "[a]\r\nk=\"ab\\\r\n \r\n\tcd\"\r\n", {"a|k|abcd"}},
        {"comment after value", "[a]\nk=v # note\nj=w", {"a|k|v", "a|j|w"}},
        {"comment line holding =", "[a]\n# x=y\nk=v", {"a|k|v"}},
        {"section with = and #", "[a=b#c]\nk=v", {"a=b#c|k|v"}},
        {"section trimmed", "[  a b ]\nk=v", {"a b|k|v"}},
        {"empty value at end", "[a]\nk=", {"a|k|"}},
        {"empty value lf", "[a]\nk=\nn=2\n", {"a|k|", "a|n|2"}},
        {"empty value crlf", "[a]\r\nk=\r\nn=2\r\n", {"a|k|", "a|n|2"}},
        {"blank before quote is bare", "[a]\nk= \"x\"", {"a|k|\"x\""}},
        {"bare keeps backslash", "[a]\nk=a\\b\"c", {"a|k|a\\b\"c"}},
        {"entry after header on its line", "[a] k=v", {"a|k|v"}},
        {"entry after closing quote", "[a]\nk=\"v\" j=w # c\n", {"a|k|v", "a|j|w"}},
        {"lines before header dropped", "x=1\n# c\n[a]\nk=v", {"a|k|v"}},
        {"empty key", "[a]\n=v", {"a||v"}},
        {"fixed white space", "[a]\nk=\x0b v\x0c\n", {"a|k|v"}},
        {"high bytes are no white space", "[a]\nk=\xA0x\xA0\n", {"a|k|\xA0x\xA0"}},
        {"second section", "[a]\nk=1\n[b]\nk=2\n", {"a|k|1", "b|k|2"}},
        {"no header", "k=v\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries(c.text), c.expected) << c.name;
}

TEST(ConfigParserTest, SyntaxErrors)
{
    struct Case
    {
        std::string text;
        unsigned code;
        // What the parser had gathered when it gave up; the message repeats it after "at:". It may
        // be empty, as for a quote that opens at the very end.
        std::string readSoFar;
        std::string message;
    };
    // Code 0 is an unclosed header, 1 a key without =, 2 an unclosed quote. A line break ends the
    // header and the quoted value alike, so the rest of the text is not read into them. A # ends a
    // key, so k#=v fails at k. A backslash with nothing after it stays in the text. Lines before
    // the first header are dropped but still parsed, so a bad one raises. Messages are compared
    // letter by letter, spelling included.
    const Case cases[] = {
        {"[abc\nk=v", 0, "abc", "Unclosed section name (at: abc)"},
        {"[abc", 0, "abc", "Unclosed section name (at: abc)"},
        {"[a]\nname\n", 1, "name", "expecting serparator = (at: name)"},
        {"[a]\nname", 1, "name", "expecting serparator = (at: name)"},
        {"[a]\nk#=v", 1, "k", "expecting serparator = (at: k)"},
        {"[a]\nk=\"abc\nx", 2, "abc", "Excepting end of quoted value (at: abc)"},
        {"[a]\nk=\"", 2, "", "Excepting end of quoted value (at: )"},
        {"[a]\nk=\"ab\\", 2, "ab\\", "Excepting end of quoted value (at: ab\\)"},
        {"name\n[a]\nk=v", 1, "name", "expecting serparator = (at: name)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            entries(c.text);
            // Records the failure and goes on, so one case that raises nothing does not hide the
            // others.
            ADD_FAILURE() << "no error for " << c.text;
        }
        catch (const ConfigParserError& e)
        {
            EXPECT_EQ(e.getCode(), c.code) << c.text;
            EXPECT_EQ(str(e.getText()), c.readSoFar) << c.text;
            EXPECT_EQ(utf8(e.getMessage()), c.message) << c.text;
        }
    }
}

TEST(ConfigParserTest, ErrorCopiesShareTextAndKeepLocation)
{
    try
    {
        entries("[a]\nk=\"abc");
        FAIL();
    }
    catch (const ConfigParserError& e)
    {
        // The clone comes back as a plain Exception; the cast below shows that it kept its class.
        // Equal data pointers show that the text is shared and not copied.
        RefCntPtr<Exception> copy(e.clone());
        auto* c = dynamic_cast<ConfigParserError*>(copy.get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getText().getData(), e.getText().getData());
        // The name is checked at its start and at the method only, which leaves the template
        // arguments between them open. Searching with rfind from position 0 is a test for a
        // prefix.
        EXPECT_NE(std::string(e.getLocation().function).find("::parseValue"), std::string::npos);
        EXPECT_EQ(std::string(e.getLocation().function).rfind("Corvane::ConfigParser<", 0), 0u);
    }
}
