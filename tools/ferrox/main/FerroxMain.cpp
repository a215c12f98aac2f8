// ferrox: copies the files that one or more patterns match into a target folder (the last item), moving a
// target in use aside first. Exit codes: 0 done, 1 no item, 2 one item, 3 empty target or an error.
#include <windows.h>

#include <exception>
#include <string>

#include "framework/core/Exception.h"
#include "framework/core/String.h"
#include "tools/ferrox/CopyReplacing.h"
#include "tools/knowpath/CommandLine_t.h"
#include "tools/knowpath/StdText.h"
#include "tools/knowpath/Utf8Text.h"

using namespace TrmTools;

namespace
{

int run()
{
    const CommandLine_t line = splitCommandLine(GetCommandLineW());
    const std::size_t items = line.wordCount() > 0 ? line.wordCount() - 1 : 0;
    if (items == 0)
    {
        const std::wstring program = line.wordCount() > 0 ? utf8ToWide(line.word(0)) : std::wstring();
        writeStdText(STD_ERROR_HANDLE, L"Usage: " + program + L" file(s)... targetdir\n");
        return 1;
    }
    if (items == 1)
    {
        writeError(L"need atleast two parameters\n");
        return 2;
    }
    std::wstring target = utf8ToWide(line.word(items));
    if (target.empty())
    {
        writeError(L"Empty target\n");
        return 3;
    }
    if (target.back() != L'\\')
        target += L'\\';
    for (std::size_t i = 1; i < items; ++i)
        copyMatches(utf8ToWide(line.word(i)), target);
    return 0;
}

} // namespace

int wmain(int, wchar_t**)
{
    try
    {
        return run();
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
