// pinlet: makes a shell link to a file, with an optional description (-d) and arguments (-a, every item
// after it), or deletes a link ("/delete" in place of the file). Names beginning with "#<number>" start in
// that special folder. Exit codes: 0 done, 1 a command-line error, 3 any other error.
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"
#include "framework/core/String.h"
#include "tools/knowpath/CommandLine_t.h"
#include "tools/knowpath/ShellFolder.h"
#include "tools/knowpath/StdText.h"
#include "tools/knowpath/Utf8Text.h"
#include "tools/pinlet/ShellLink.h"

using namespace TrmTools;

namespace
{

const wchar_t usage[] =
    L"Usage: pinlet <linkName> <sourceFile> [-d \"description\"] [-a arg1 arg2 ... argN]\n"
    L"       pinlet <linkName> /delete\n";

// An error of the command-line reader: a value missing or an option in its place.
struct CommandLineError
{
    const wchar_t* text;
};

std::wstring nextValue(CommandLine_t& line)
{
    const CommandLine_t::Item item = line.getNext();
    if (item.kind == CommandLine_t::endOfLine)
        throw CommandLineError{L"Need more parameters"};
    if (item.kind != CommandLine_t::plainWord)
        throw CommandLineError{L"Unexpected parameter"};
    return utf8ToWide(item.text);
}

[[noreturn]] void invalidParameters()
{
    writeStdText(STD_OUTPUT_HANDLE, usage);
    throw Corvane::ErrorMessageException(CORVANE_LOC("pinlet"), Corvane::String(L"Invalid parameters"));
}

// "#<number>..." starts in the special folder of that number.
void expandNumberedFolder(std::wstring& name)
{
    if (name.size() > 1 && name[0] == L'#' && name[1] >= L'0' && name[1] <= L'9')
        expandShellFolder(name);
}

int run()
{
    CommandLine_t line = splitCommandLine(GetCommandLineW());
    line.nextPlainWord(); // the program name
    std::wstring linkName = nextValue(line);
    std::wstring source = nextValue(line);
    ShellLinkSpec spec;
    for (CommandLine_t::Item item = line.getNext(); item.kind != CommandLine_t::endOfLine;
         item = line.getNext())
    {
        const bool lastOfBundle = item.kind == CommandLine_t::shortOption && item.text[1] == 0;
        if (item.kind == CommandLine_t::shortOption && item.text[0] == 'd')
        {
            spec.description = nextValue(line);
        }
        else if (lastOfBundle && item.text[0] == 'a')
        {
            std::vector<std::wstring> arguments;
            for (CommandLine_t::Item word = line.nextPlainWord(); word.kind != CommandLine_t::endOfLine;
                 word = line.nextPlainWord())
                arguments.push_back(utf8ToWide(word.text));
            spec.arguments = quoteLinkArguments(arguments);
        }
        else
        {
            invalidParameters();
        }
    }
    expandNumberedFolder(linkName);
    expandNumberedFolder(source);
    if (source == L"/delete")
    {
        DeleteFileW(linkName.c_str());
        return 0;
    }
    const std::size_t backslash = source.rfind(L'\\');
    spec.workingFolder = backslash == std::wstring::npos ? std::wstring() : source.substr(0, backslash);
    spec.target = source;
    createShellLink(linkName, spec);
    return 0;
}

} // namespace

int wmain(int, wchar_t**)
{
    try
    {
        return run();
    }
    catch (const CommandLineError& error)
    {
        writeStdText(STD_OUTPUT_HANDLE, std::wstring(error.text) + L"\n");
        return 1;
    }
    catch (const Corvane::Exception& error)
    {
        writeError(error.getMessage().cStr());
    }
    catch (const std::exception& error)
    {
        writeError(utf8ToWide(error.what()));
    }
    return 3;
}
