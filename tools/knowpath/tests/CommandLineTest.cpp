// The small tools' command line: splitting into words (quotes, white space, the word limit), the items the
// iterator delivers, the program name skipped by the background starter, and the output encoding.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/knowpath/CommandLine_t.h"
#include "tools/knowpath/StdText.h"

using namespace TrmTools;

namespace
{

std::vector<std::string> words(const std::wstring& commandLine)
{
    const CommandLine_t line = splitCommandLine(commandLine);
    std::vector<std::string> result;
    for (std::size_t i = 0; i < line.wordCount(); ++i)
        result.emplace_back(line.word(i));
    return result;
}

// "<kind>:<text>" per item, up to the end item.
std::vector<std::string> items(const std::wstring& commandLine)
{
    CommandLine_t line = splitCommandLine(commandLine);
    std::vector<std::string> result;
    for (CommandLine_t::Item item = line.getNext(); item.kind != CommandLine_t::endOfLine;
         item = line.getNext())
    {
        const std::string text =
            item.kind == CommandLine_t::shortOption ? std::string(1, item.text[0]) : std::string(item.text);
        result.push_back(std::to_string(item.kind) + ":" + text);
    }
    return result;
}

} // namespace

TEST(CommandLine, SplitsWordsAtBlanksOutsideQuotes)
{
    const struct
    {
        const wchar_t* line;
        std::vector<std::string> words;
    } cases[] = {
        {L"prog", {"prog"}},
        {L"  prog \t a\r\n b  ", {"prog", "a", "b"}},
        {L"prog \"a b\" c", {"prog", "a b", "c"}},
        // A quote inside a word stays unless white space or the end follows it.
        {L"prog a\"b", {"prog", "a\"b"}},
        {L"prog \"a\"b c\"", {"prog", "a\"b c"}},
        {L"prog a\" b", {"prog", "a", "b"}},
        {L"prog \"\" x", {"prog", "", "x"}},
        // Backslashes are plain characters, also before a closing quote.
        {L"prog \"C:\\dir\\\" x", {"prog", "C:\\dir\\", "x"}},
        {L"prog \"open to the end", {"prog", "open to the end"}},
        {L"\"C:\\Program Files\\p.exe\" -v", {"C:\\Program Files\\p.exe", "-v"}},
        {L"prog Gr\u00fc\u00dfe \"\u0416 \u0436\"",
         {"prog",
          "Gr\xc3\xbc\xc3\x9f"
          "e",
          "\xd0\x96 \xd0\xb6"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(c.line), c.words) << std::wstring(c.line).size();
}

TEST(CommandLine, DeliversOptionBundlesLongOptionsAndPlainWords)
{
    EXPECT_EQ(items(L"prog -v --help plain"),
              (std::vector<std::string>{"2:prog", "0:v", "1:help", "2:plain"}));
    // A lone "-" delivers nothing and the next word follows; "--" alone is a bundle of the letter "-".
    EXPECT_EQ(items(L"prog -ab - x -- -"), (std::vector<std::string>{"2:prog", "0:a", "0:b", "2:x", "0:-"}));
    EXPECT_EQ(items(L"prog -"), (std::vector<std::string>{"2:prog"}));

    CommandLine_t line = splitCommandLine(L"prog -abc -d x");
    line.nextPlainWord();
    EXPECT_EQ(line.getNext().text[0], 'a');
    // The rest of the open bundle is dropped; the next word comes whole, dash and all.
    const CommandLine_t::Item word = line.nextPlainWord();
    EXPECT_EQ(word.kind, CommandLine_t::plainWord);
    EXPECT_STREQ(word.text, "-d");
    EXPECT_EQ(line.nextShortOption().kind, CommandLine_t::endOfLine);
    EXPECT_STREQ(line.getNext().text, "x");
    EXPECT_EQ(line.getNext().kind, CommandLine_t::endOfLine);
    EXPECT_EQ(line.getNext().kind, CommandLine_t::endOfLine);
}

TEST(CommandLine, KeepsAtMostTheWordLimitAndRefusesMore)
{
    std::wstring line = L"prog";
    for (std::size_t i = 1; i < CommandLine_t::maxWords; ++i)
        line += L" w" + std::to_wstring(i);
    const std::vector<std::string> all = words(line);
    ASSERT_EQ(all.size(), CommandLine_t::maxWords);
    EXPECT_EQ(all.back(), "w" + std::to_string(CommandLine_t::maxWords - 1));
    EXPECT_THROW(splitCommandLine(line + L" one-more"), std::length_error);
    // Trailing white space is no word.
    EXPECT_EQ(words(line + L"   ").size(), CommandLine_t::maxWords);
}

TEST(CommandLine, SkipsTheProgramNameAndTheBlanksAfterIt)
{
    const struct
    {
        const wchar_t* line;
        const wchar_t* rest;
    } cases[] = {
        {L"prog a  \"b c\" ", L"a  \"b c\" "},
        {L"\"C:\\Program Files\\lofter.exe\"  \t\"C:\\x y\\p.exe\" -q", L"\"C:\\x y\\p.exe\" -q"},
        {L"\"a b\"c d", L"d"},
        {L"prog", L""},
        {L"prog   ", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(skipProgramName(c.line)), c.rest) << std::wstring(c.line).size();
}

TEST(StdText, EncodesInTheCodePageWithCrLf)
{
    const std::wstring text = L"Gr\u00fc\u00dfe\nx\r\n";
    EXPECT_EQ(encodeForCodePage(text, 437), "Gr\x81\xe1"
                                            "e\r\nx\r\n");
    EXPECT_EQ(encodeForCodePage(text, 1252), "Gr\xfc\xdf"
                                             "e\r\nx\r\n");
    EXPECT_EQ(encodeForCodePage(text, CP_UTF8), "Gr\xc3\xbc\xc3\x9f"
                                                "e\r\nx\r\n");
    EXPECT_EQ(encodeForCodePage(L"", 437), "");
    // What a code page lacks is "?", never a look-alike: a full-width quotation mark must not become one
    // that a batch script's "for /f" acts on.
    const std::wstring lacking = L"a\uff02b\u0100c\u2033";
    EXPECT_EQ(encodeForCodePage(lacking, 1252), "a?b?c?");
    EXPECT_EQ(encodeForCodePage(lacking, 437), "a?b?c?");
    EXPECT_EQ(encodeForCodePage(lacking, CP_UTF8), "a\xef\xbc\x82"
                                                   "b\xc4\x80"
                                                   "c\xe2\x80\xb3");
}
