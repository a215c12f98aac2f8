// lofter: starts the rest of its own command line, unchanged, as a new process. It waits up to 10 s for
// the process to become idle for input, then exits with the process's exit code when it has ended, else
// with 0. Exit code 1 when nothing follows the program name, the system error number when the start fails.
#include <windows.h>

#include <string>

#include "framework/core/ErrNoException.h"
#include "framework/core/String.h"
#include "framework/platform/KernelHandle.h"
#include "tools/knowpath/CommandLine_t.h"
#include "tools/knowpath/StdText.h"

using namespace TrmTools;

int wmain(int, wchar_t**)
{
    std::wstring command(skipProgramName(GetCommandLineW()));
    if (command.empty())
    {
        writeStdText(STD_OUTPUT_HANDLE, L"Parameter error\n");
        return 1;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
    {
        const DWORD error = GetLastError();
        const Corvane::String message =
            Corvane::ErrNoWithDescException(CORVANE_LOC("lofter"), error,
                                            Corvane::String(L"Unable to create process"))
                .getMessage();
        std::wstring text(message.getData(), message.getLength());
        if (text.empty() || text.back() != L'\n')
            text += L'\n';
        writeStdText(STD_OUTPUT_HANDLE, text);
        return static_cast<int>(error);
    }
    const Corvane::KernelHandle process(started.hProcess);
    const Corvane::KernelHandle thread(started.hThread);
    WaitForInputIdle(process.get(), 10000);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE)
        code = 0;
    return static_cast<int>(code);
}
