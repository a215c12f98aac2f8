#include "setup/installer/ConsoleControl_t.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "framework/platform/KernelHandle.h"
#include "framework/platform/Process.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

std::atomic<const wchar_t*> reason{nullptr};

// Who ends a stopped run: nobody yet, the main thread or the handler.
enum Claim : int
{
    unclaimed,
    byMainThread,
    byHandler
};
std::atomic<int> claim{unclaimed};

const wchar_t* eventName(DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT:
        return L"Ctrl+C";
    case CTRL_BREAK_EVENT:
        return L"Ctrl+Break";
    case CTRL_CLOSE_EVENT:
        return L"closing the console";
    case CTRL_LOGOFF_EVENT:
        return L"logoff";
    case CTRL_SHUTDOWN_EVENT:
        return L"shutdown";
    default:
        return nullptr;
    }
}

BOOL WINAPI controlRoutine(DWORD event)
{
    return ConsoleControl_t::onControlEvent(event) ? TRUE : FALSE;
}

LRESULT CALLBACK sessionWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The session ends (it goes on when wParam is false): the run stops as at a console event, and the
        // handler does not return, since the system may end the process once this message is answered.
        if (wParam != FALSE)
            ConsoleControl_t::onControlEvent((static_cast<DWORD>(lParam) & ENDSESSION_LOGOFF) != 0
                                                 ? CTRL_LOGOFF_EVENT
                                                 : CTRL_SHUTDOWN_EVENT);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// What the window's thread hands back to the constructor once the window exists or could not be made.
struct WindowStart
{
    HANDLE made;
    HWND window = nullptr;
};

// The hidden window's thread: plain system calls, no framework object (the run's log and thread-local storage
// stay the main thread's).
DWORD WINAPI runSessionWindow(void* parameter)
{
    WindowStart& start = *static_cast<WindowStart*>(parameter);
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &sessionWindowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = ConsoleControl_t::sessionWindowClass;
    // An earlier run of this process may have registered it.
    RegisterClassExW(&windowClass);
    const HWND window = CreateWindowExW(0, ConsoleControl_t::sessionWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, module, nullptr);
    start.window = window;
    SetEvent(start.made);
    if (window == nullptr)
        return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

// The run's one-line fatal error, written by the handler (the main thread does not come to it).
void writeInterruptedLine(const wchar_t* what)
{
    const std::wstring line = std::wstring(L"!Interrupted by ") + what + L"\r\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size, nullptr,
                        nullptr);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE)
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace

ConsoleControl_t::ConsoleControl_t()
{
    SetConsoleCtrlHandler(&controlRoutine, TRUE);
    // The run goes on without the window when the system makes no thread or event.
    const KernelHandle made(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!made.isValid())
        return;
    WindowStart start{made.get()};
    windowThread.reset(CreateThread(nullptr, 0, &runSessionWindow, &start, 0, nullptr));
    if (windowThread.isValid())
    {
        WaitForSingleObject(made.get(), INFINITE);
        window = start.window;
    }
}

ConsoleControl_t::~ConsoleControl_t()
{
    SetConsoleCtrlHandler(&controlRoutine, FALSE);
    if (window != nullptr)
        PostMessageW(static_cast<HWND>(window), WM_CLOSE, 0, 0);
    // The thread of a session's end does not come back: the process ends first.
    if (windowThread.isValid() && stopReason() == nullptr)
        WaitForSingleObject(windowThread.get(), INFINITE);
}

bool ConsoleControl_t::onControlEvent(std::uint32_t event)
{
    const wchar_t* const what = eventName(event);
    if (what == nullptr)
        return false;
    const wchar_t* expected = nullptr;
    if (!reason.compare_exchange_strong(expected, what))
    {
        // A second event while the first is being handled: the system ends the process when the handler of a
        // closing console returns, so that one waits for the end of the run.
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
            Sleep(INFINITE);
        return true;
    }
    Process::stopAll(childExitCode, childrenGrace);

    for (DWORD waited = 0; waited < exitGrace && claim.load() == unclaimed; waited += 10)
        Sleep(10);
    int none = unclaimed;
    if (claim.compare_exchange_strong(none, byHandler))
    {
        writeInterruptedLine(what);
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
    }
    // The main thread ends the run; after a closing console the system would end the process on return.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(INFINITE);
    return true;
}

const wchar_t* ConsoleControl_t::stopReason()
{
    return reason.load();
}

bool ConsoleControl_t::claimExit()
{
    int none = unclaimed;
    return claim.compare_exchange_strong(none, byMainThread) || claim.load() == byMainThread;
}

} // namespace TrmSetup
