// Test program for a session with a display: start raises; a watcher thread finds the exception window,
// prints its title and the text of its edit field, and presses OK.
#include <windows.h>

#include <string>

#include "framework/core/ErrorMessageException.h"
#include "framework/platform/App.h"

namespace
{

void out(const std::wstring& text)
{
    char buffer[16384];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), buffer,
                                      sizeof buffer, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, static_cast<DWORD>(n), &written, nullptr);
}

// Polls up to 600 times with a 100 ms pause, so a window that does not appear within about a
// minute ends in "NO WINDOW" instead of an endless wait.
DWORD WINAPI watch(void*)
{
    for (int i = 0; i < 600; ++i)
    {
        HWND window = FindWindowW(L"Corvane-Exception-Debug-Window", nullptr);
        HWND edit = window != nullptr ? GetDlgItem(window, 9) : nullptr;
        // The window can be found before its controls exist, so both the edit field (9) and the
        // button (2) must be there before anything is read or pressed.
        if (edit != nullptr && GetDlgItem(window, 2) != nullptr)
        {
            wchar_t text[8192] = {};
            GetWindowTextW(edit, text, 8192);
            wchar_t title[300] = {};
            GetWindowTextW(window, title, 300);
            out(L"TITLE " + std::wstring(title) + L"\n");
            // The text may span several lines; the END line marks where it stops.
            out(L"TEXT " + std::wstring(text) + L"\nEND\n");
            // Posted, not sent: the watcher does not wait for the click to be handled.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
            return 0;
        }
        Sleep(100);
    }
    out(L"NO WINDOW\n");
    return 0;
}

class WindowApp : public Corvane::App
{
public:
    std::int32_t start(Corvane::CmdLineItems) override
    {
        // Must come before the throw, which leaves start at once. Closing the handle does not end
        // the thread.
        CloseHandle(CreateThread(nullptr, 0, &watch, nullptr, 0, nullptr));
        throw Corvane::ErrorMessageException(CORVANE_LOC("WindowApp::start"),
                                             Corvane::String(L"Shown in a window"));
    }
};

WindowApp theApp;

} // namespace
