/*
 * Joins an error's short and long message into one text and shows it in a window with a message
 * loop of its own on the calling thread. Both showExceptionWindow forms end in showWindow, which
 * turns to reportWithoutWindow at three points: no visible desktop, no main window, or no text
 * field. The two child controls are found by their ids, so layOut and windowProc need no stored
 * handles.
 */
#include "framework/platform/ExceptionWindow.h"

#include <windows.h>

#include <string>

#include "framework/core/Exception.h"
#include "framework/platform/HInstanceService.h"
#include "framework/platform/IApp.h"

namespace Corvane
{

namespace
{

const wchar_t windowClass[] = L"Corvane-Exception-Debug-Window";
constexpr int buttonId = 2;
constexpr int editId = 9;

// Sizes both controls from the client area: at 600 by 200 the text field gets 590 by 160 at (5,
// 5), and the button sits at (520, 170), 5 pixels from the right and bottom edges.
void layOut(HWND window, int width, int height)
{
    HDWP batch = BeginDeferWindowPos(2);
    if (batch == nullptr)
        return;
    if (HWND edit = GetDlgItem(window, editId))
        batch = DeferWindowPos(batch, edit, nullptr, 5, 5, width - 10, height - 40, SWP_NOZORDER);
    // A failed DeferWindowPos returns null and the batch is gone, so neither another move nor
    // EndDeferWindowPos may follow it.
    if (batch != nullptr)
        if (HWND button = GetDlgItem(window, buttonId))
            batch = DeferWindowPos(batch, button, nullptr, width - 80, height - 30, 75, 25, SWP_NOZORDER);
    if (batch != nullptr)
        EndDeferWindowPos(batch);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SIZE:
        layOut(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == buttonId)
            DestroyWindow(window);
        break;
    default:
        break;
    }
    // Closing by the title bar is left to the default handling of WM_CLOSE, which destroys the
    // window just as the OK button does.
    return DefWindowProcW(window, message, wParam, lParam);
}

// The text on standard error (console or UTF-8 bytes) and in the debugger output.
void reportWithoutWindow(const std::wstring& text)
{
    const std::wstring line = text + L"\r\n";
    OutputDebugStringW(line.c_str());
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds for a console only, which takes the UTF-16 text directly; a file or
    // pipe gets UTF-8 bytes below.
    if (GetConsoleMode(err, &mode))
    {
        WriteConsoleW(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // This first call only measures. The length is passed explicitly, so no terminating zero is
    // counted or written.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0)
        return;
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr,
                        nullptr);
    // WriteFile may take just part of the bytes, so each round continues after those already
    // written; a round that writes nothing ends the loop instead of repeating forever.
    for (std::size_t done = 0; done < utf8.size(); done += written)
    {
        written = 0;
        if (!WriteFile(err, utf8.data() + done, static_cast<DWORD>(utf8.size() - done), &written, nullptr) ||
            written == 0)
            break;
    }
}

// Whether windows of this process can be seen at all (not a service's window station).
bool hasVisibleDesktop()
{
    HWINSTA station = GetProcessWindowStation();
    if (station == nullptr)
        return false;
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    // A station whose flags cannot be read counts as visible, because showWindow still notices
    // when the window itself cannot be created.
    if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed))
        return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void showWindow(HINSTANCE module, const std::wstring& text)
{
    if (!hasVisibleDesktop())
    {
        reportWithoutWindow(text);
        return;
    }
    WNDCLASSW cls{};
    cls.lpfnWndProc = &windowProc;
    cls.hInstance = module;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hIcon = LoadIconW(nullptr, IDI_ERROR);
    // A system colour given in place of a brush must be its index plus one.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    cls.lpszClassName = windowClass;
    RegisterClassW(&cls); // a second registration fails and is of no concern

    wchar_t title[261] = {};
    const DWORD titleLength = GetModuleFileNameW(module, title, 260);
    // A path that fills all 260 places is cut there, and the 261st element holds the zero; a
    // failed call gives an empty title.
    title[titleLength < 260 ? titleLength : 260] = 0;

    HWND window = CreateWindowExW(0, windowClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 800, 300, nullptr, nullptr, module, nullptr);
    if (window == nullptr)
    {
        // No desktop to show it on (a service session, no display): never wait for a window that is not
        // there.
        reportWithoutWindow(text);
        return;
    }
    HWND button = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_CENTER, 0, 0, 0, 0, window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttonId)), module, nullptr);
    HWND edit = CreateWindowExW(
        0, L"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_READONLY | ES_MULTILINE,
        0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(editId)), module, nullptr);
    // A missing button is tolerated, since the title bar also closes the window, but without the
    // text field the message would be lost.
    if (edit == nullptr)
    {
        DestroyWindow(window);
        reportWithoutWindow(text);
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    // The WM_SIZE sent during the window's creation found no children yet, so the controls are
    // still 0 by 0 until this call.
    layOut(window, client.right - client.left, client.bottom - client.top);
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    if (button != nullptr)
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    MessageBeep(MB_ICONHAND);

    MSG message;
    for (;;)
    {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // windowProc posts no quit message; the loop ends by seeing that the dispatched message
        // destroyed the window.
        if (!IsWindow(window))
            break;
    }
}

std::wstring toWide(const String& text)
{
    // A String without data becomes an empty text, so std::wstring is not handed a null pointer.
    return std::wstring(text.getData() != nullptr ? text.getData() : L"", text.getLength());
}

} // namespace

String exceptionWindowText(const Exception& exception)
{
    const String message = exception.getMessage();
    const String longMessage = exception.getLongMessage();
    const std::wstring text = toWide(message) + L"\r\n\r\n-----\r\n" + toWide(longMessage);
    return String(text.data(), text.size());
}

void showExceptionWindow(const IApp* app, const Exception& exception)
{
    HINSTANCE module = nullptr;
    if (app != nullptr)
        if (const HInstanceService* service = app->findIfc<HInstanceService>())
            module = static_cast<HINSTANCE>(service->getHandle());
    if (module == nullptr)
        module = GetModuleHandleA(nullptr);
    showWindow(module, toWide(exceptionWindowText(exception)));
}

void showExceptionWindow(void* moduleHandle, const String& text)
{
    showWindow(static_cast<HINSTANCE>(moduleHandle), toWide(text));
}

} // namespace Corvane
