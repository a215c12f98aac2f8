// Test build of trmsetup: the same application. When TRMTEST_CTRL_EVENT holds a console control event's
// number (0 Ctrl+C, 1 Ctrl+Break, 2 closing the console) and TRMTEST_CTRL_WHEN a file name, a thread of its
// own calls the installer's console control handler with that event once the file exists, as the system calls
// it on a console. It carries UNZIP.EXE and REG.EXE.
#include <windows.h>

#include <cwchar>

#include "setup/installer/ConsoleControl_t.h"
#include "setup/installer/TrmSetup_t.h"

namespace
{

wchar_t when[MAX_PATH];
DWORD event = 0;

DWORD WINAPI raiseEvent(void*)
{
    while (GetFileAttributesW(when) == INVALID_FILE_ATTRIBUTES)
        Sleep(20);
    TrmSetup::ConsoleControl_t::onControlEvent(event);
    return 0;
}

class CtrlTestApp : public TrmSetup::TrmSetup_t
{
public:
    std::int32_t start(Corvane::CmdLineItems items) override
    {
        wchar_t number[16] = {};
        if (GetEnvironmentVariableW(L"TRMTEST_CTRL_EVENT", number, 16) != 0 &&
            GetEnvironmentVariableW(L"TRMTEST_CTRL_WHEN", when, MAX_PATH) != 0)
        {
            event = std::wcstoul(number, nullptr, 10);
            const HANDLE thread = CreateThread(nullptr, 0, &raiseEvent, nullptr, 0, nullptr);
            if (thread != nullptr)
                CloseHandle(thread);
        }
        return TrmSetup_t::start(items);
    }
};

CtrlTestApp theApp;

} // namespace
