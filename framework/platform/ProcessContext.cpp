#include "framework/platform/ProcessContext.h"

#include <windows.h>

#include "framework/core/InvalidParamException.h"
#include "framework/platform/UrlCredentials.h"

namespace Corvane
{

namespace
{

bool needsQuotes(ConstStringT<wchar_t> text, bool forCmd)
{
    if (text.getLength() == 0)
        return true;
    for (std::size_t i = 0; i < text.getLength(); ++i)
    {
        switch (text[i])
        {
        case L' ':
        case L'\t':
        case L'\n':
        case L'\v':
        case L'"':
            return true;
        case L'&':
        case L'|':
        case L'<':
        case L'>':
        case L'^':
        case L'(':
        case L')':
        case L'%':
        case L'!':
        case L',':
        case L';':
        case L'=':
            if (forCmd)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

void appendRepeated(ProcessContext::Buffer& out, wchar_t c, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out.add(c);
}

// Ends an argument for the program's splitter.
bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\v';
}

// Outside its quotes the interpreter acts on these (or splits a batch file's parameters at them).
bool isCmdSpecial(wchar_t c)
{
    return c != L'"' && !isBlank(c) && needsQuotes(ConstStringT<wchar_t>(&c, 1), true);
}

} // namespace

void appendCommandLineArg(ProcessContext::Buffer& out, ConstStringT<wchar_t> text, bool forCmd)
{
    if (forCmd)
    {
        bool cmdQuoted = false;
        appendBatchArg(out, text, cmdQuoted);
        return;
    }
    if (!needsQuotes(text, false))
    {
        out.append(text.getData(), text.getLength());
        return;
    }
    out.add(L'"');
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < text.getLength(); ++i)
    {
        const wchar_t c = text[i];
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        if (c == L'"')
        {
            appendRepeated(out, L'\\', 2 * backslashes + 1);
            out.add(L'"');
        }
        else
        {
            appendRepeated(out, L'\\', backslashes);
            out.add(c);
        }
        backslashes = 0;
    }
    appendRepeated(out, L'\\', 2 * backslashes);
    out.add(L'"');
}

void appendBatchArg(ProcessContext::Buffer& out, ConstStringT<wchar_t> text, bool& cmdQuoted)
{
    // Two readers: the interpreter toggles its quoting at every quotation mark and ignores backslashes,
    // the program's splitter honours backslashes too. An inner quotation mark is escaped for the
    // splitter, so it toggles the interpreter alone; no doubled mark is written, since splitters read
    // "" inside quotes differently. After an odd number of inner marks the two quotings differ: blanks
    // then get quotes of their own and the metacharacters stand outside the splitter's quotes.
    bool split = false; // inside the splitter's quotes
    std::size_t backslashes = 0;
    const auto toggle = [&]
    {
        appendRepeated(out, L'\\', 2 * backslashes);
        backslashes = 0;
        out.add(L'"');
        split = !split;
        cmdQuoted = !cmdQuoted;
    };
    // A trailing backslash is quoted too, or "%~1" would escape the closing quotation mark.
    const std::size_t n = text.getLength();
    if (n == 0 || (!cmdQuoted && (needsQuotes(text, true) || text[n - 1] == L'\\')))
        toggle();
    for (std::size_t i = 0; i < n; ++i)
    {
        const wchar_t c = text[i];
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        if (c == L'"')
        {
            appendRepeated(out, L'\\', 2 * backslashes + 1);
            backslashes = 0;
            out.add(L'"');
            cmdQuoted = !cmdQuoted;
            continue;
        }
        if (isBlank(c) ? !split : isCmdSpecial(c) && !cmdQuoted)
            toggle();
        appendRepeated(out, L'\\', backslashes);
        backslashes = 0;
        if (c == L'%')
            // "%cd:~0,0%" (no characters of the current folder's name) expands to nothing, so the first %
            // cannot start a variable name.
            out.append(L"%%cd:~0,0%", 10);
        else
            out.add(c);
    }
    if (split)
        toggle();
    else
        appendRepeated(out, L'\\', backslashes);
}

ProcessContext::ProcessContext(bool forCmd) : batch(forCmd)
{
    setMultiThreaded();
}

ProcessContext::~ProcessContext() noexcept(false) = default;

void ProcessContext::appendArg(ConstStringT<wchar_t> text, bool restart)
{
    // A zero unit would end the command line there; the interpreter ends a command at a line break.
    for (std::size_t i = 0; i < text.getLength(); ++i)
    {
        const wchar_t c = text[i];
        if (c == 0 || (batch && (c == L'\r' || c == L'\n')))
            throw InvalidParamException(CORVANE_LOC("Corvane::ProcessContext::appendArg"), 1,
                                        hideUrlCredentials(text));
    }
    if (restart)
    {
        commandLine.clear();
        creationFlags = 0;
        cmdQuoted = false;
    }
    else
    {
        commandLine.add(L' ');
    }
    if (batch)
        appendBatchArg(commandLine, text, cmdQuoted);
    else
        appendCommandLineArg(commandLine, text, false);
}

void ProcessContext::setEnv(const Environment& env)
{
    environment.clear();
    Environment::Iterator it = env.getFwIter();
    while (it.hasItems())
    {
        const Environment::Pair& entry = it.getNext();
        const ConstStringT<wchar_t> name = entry.key.getConstStr();
        const ConstStringT<wchar_t> value = entry.value.getConstStr();
        // A name with '=' after its first character ("=C:" is a name) or a zero unit in either text would
        // change other entries of the block.
        bool bad = false;
        for (std::size_t i = 0; i < name.getLength(); ++i)
            bad = bad || (name[i] == L'=' && i > 0) || name[i] == 0;
        for (std::size_t i = 0; i < value.getLength(); ++i)
            bad = bad || value[i] == 0;
        if (bad)
        {
            environment.clear();
            throw InvalidParamException(CORVANE_LOC("Corvane::ProcessContext::setEnv"), 1, entry.key);
        }
        environment.append(name.getData(), name.getLength());
        environment.add(L'=');
        environment.append(value.getData(), value.getLength());
        environment.add(0);
    }
    // An empty block still needs its two terminating zeros.
    if (environment.getCount() == 0)
        environment.add(0);
    environment.add(0);
}

} // namespace Corvane
