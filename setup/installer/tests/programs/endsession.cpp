// Test helper: endsession <window class> logoff|shutdown ends the session for the top-level window of that
// class as the system does: WM_QUERYENDSESSION, then WM_ENDSESSION (the session ends) with ENDSESSION_LOGOFF
// for a logoff. Prints "no window" and exits with 2 when there is none; otherwise exits with 0 once the
// window has answered or its thread has ended.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 1;
    const HWND window = FindWindowW(argv[1], nullptr);
    if (window == nullptr)
    {
        DWORD done = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "no window\r\n", 11, &done, nullptr);
        return 2;
    }
    const LPARAM reason = std::wcscmp(argv[2], L"logoff") == 0 ? static_cast<LPARAM>(ENDSESSION_LOGOFF) : 0;
    SendMessageW(window, WM_QUERYENDSESSION, 0, reason);
    SendMessageW(window, WM_ENDSESSION, TRUE, reason);
    return 0;
}
