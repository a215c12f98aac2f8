// knowpath: prints each plain word of its command line on a line of its own, a leading "#<number>"
// replaced by the path of the shell's special folder of that number. Options ("-x", "--name") are
// ignored. Exit code 0, or 3 after "Error: <text>" on standard error.
#include <windows.h>

#include <exception>
#include <string>

#include "tools/knowpath/CommandLine_t.h"
#include "tools/knowpath/ShellFolder.h"
#include "tools/knowpath/StdText.h"
#include "tools/knowpath/Utf8Text.h"

using namespace TrmTools;

int wmain(int, wchar_t**)
{
    try
    {
        CommandLine_t commandLine = splitCommandLine(GetCommandLineW());
        commandLine.getNext(); // the program name
        for (CommandLine_t::Item item = commandLine.getNext(); item.kind != CommandLine_t::endOfLine;
             item = commandLine.getNext())
        {
            if (item.kind != CommandLine_t::plainWord)
                continue;
            std::wstring text = utf8ToWide(item.text);
            expandShellFolder(text);
            text += L'\n';
            writeStdText(STD_OUTPUT_HANDLE, text);
        }
        return 0;
    }
    catch (const std::exception& error)
    {
        writeError(utf8ToWide(error.what()));
        return 3;
    }
}
