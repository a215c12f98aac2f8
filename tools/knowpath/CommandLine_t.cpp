/*
 * Cuts a command line into zero-terminated words inside one UTF-8 buffer and then hands them out
 * through a cursor. splitCommandLine fills the buffer and the word table; the three reading
 * methods share next and bundle, so calls can be mixed and each goes on where the last one
 * stopped. Returned texts point into the buffer and last only as long as it does.
 */
#include "tools/knowpath/CommandLine_t.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/knowpath/Utf8Text.h"

namespace TrmTools
{

namespace
{

// Blank, TAB, LF, VT, FF, CR; bytes of 0x80 and above never are.
template <class Char> bool isBlank(Char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

CommandLine_t splitCommandLine(std::wstring_view commandLine)
{
    const std::string utf8 = wideToUtf8(commandLine);
    CommandLine_t line;
    line.text = std::make_unique<char[]>(utf8.size() + 1);
    std::memcpy(line.text.get(), utf8.c_str(), utf8.size() + 1);

    // Words are compacted in place: dropped quotes make the written text shorter than the read one.
    const char* in = line.text.get();
    char* out = line.text.get();
    bool quoted = false;
    bool wordStart = true;
    for (; *in != 0; ++in)
    {
        // Read before anything is written, since out may stand on this same byte.
        const char c = *in;
        if (!quoted && isBlank(c))
        {
            // Only the first blank after a word ends it; further blanks write nothing.
            if (!wordStart)
                *out++ = 0;
            wordStart = true;
            continue;
        }
        if (wordStart)
        {
            if (line.count == CommandLine_t::maxWords)
                throw std::length_error("more than " + std::to_string(CommandLine_t::maxWords - 1) +
                                        " words after the program name");
            line.words[line.count++] = out;
            wordStart = false;
            if (c == '"')
            {
                quoted = true;
                continue;
            }
        }
        // A quote inside a word is kept and does not open quoting: "a b" c"d gives the words a b
        // and c"d, and "" gives an empty word.
        if (c == '"' && (in[1] == 0 || isBlank(in[1])))
        {
            quoted = false;
            continue;
        }
        *out++ = c;
    }
    *out = 0;
    return line;
}

std::wstring_view skipProgramName(std::wstring_view commandLine)
{
    std::size_t i = 0;
    bool quoted = false;
    // Here each quote toggles quoting, wherever it stands in the program name.
    for (; i < commandLine.size() && (quoted || !isBlank(commandLine[i])); ++i)
        if (commandLine[i] == L'"')
            quoted = !quoted;
    while (i < commandLine.size() && isBlank(commandLine[i]))
        ++i;
    return commandLine.substr(i);
}

CommandLine_t::Item CommandLine_t::nextShortOption()
{
    if (bundle == nullptr || *bundle == 0)
    {
        bundle = nullptr;
        return {endOfLine, nullptr};
    }
    const char* letter = bundle++;
    // Closing the bundle at its last letter lets getNext go on to the next word: -ab gives a, then
    // b.
    if (*bundle == 0)
        bundle = nullptr;
    return {shortOption, letter};
}

CommandLine_t::Item CommandLine_t::getNext()
{
    if (bundle != nullptr)
        return nextShortOption();
    while (next < count)
    {
        const char* word = words[next++];
        if (word[0] != '-')
            return {plainWord, word};
        // A bare "--" has no name, so it falls through and is delivered as the short option '-'.
        if (word[1] == '-' && word[2] != 0)
            return {longOption, word + 2};
        if (word[1] != 0)
        {
            bundle = word + 1;
            return nextShortOption();
        }
        // A lone "-": an empty bundle, nothing to deliver.
    }
    return {endOfLine, nullptr};
}

CommandLine_t::Item CommandLine_t::nextPlainWord()
{
    bundle = nullptr;
    if (next >= count)
        return {endOfLine, nullptr};
    return {plainWord, words[next++]};
}

} // namespace TrmTools
