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

} // namespace

void appendCommandLineArg(ProcessContext::Buffer& out, ConstStringT<wchar_t> text, bool forCmd)
{
    if (!needsQuotes(text, forCmd))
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
            if (forCmd)
            {
                // The interpreter toggles its quoting at every mark: a doubled one keeps it balanced.
                appendRepeated(out, L'\\', backslashes);
                out.append(L"\"\"", 2);
            }
            else
            {
                appendRepeated(out, L'\\', 2 * backslashes + 1);
                out.add(L'"');
            }
        }
        else if (c == L'%' && forCmd)
        {
            // "%cd:~,%" expands to nothing, so the first % cannot start a variable name.
            appendRepeated(out, L'\\', backslashes);
            out.append(L"%%cd:~,%", 8);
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

ProcessContext::ProcessContext(bool forCmd) : batch(forCmd)
{
    setMultiThreaded();
}

ProcessContext::~ProcessContext() noexcept(false)
{
    if (processHandle != nullptr)
        CloseHandle(processHandle);
}

void ProcessContext::setProcessHandle(void* handle)
{
    if (processHandle != nullptr)
        CloseHandle(processHandle);
    processHandle = handle;
}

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
    }
    else
    {
        commandLine.add(L' ');
    }
    appendCommandLineArg(commandLine, text, batch);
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
        // A name with '=' or a zero unit in either text would change other entries of the block.
        bool bad = false;
        for (std::size_t i = 0; i < name.getLength(); ++i)
            bad = bad || name[i] == L'=' || name[i] == 0;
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
