// Gives the core the system's error texts and the debugger output. A static initialiser installs them; the
// platform library makes every program that links it link this file.
#include <windows.h>
#include <wininet.h>

#include <cwchar>

#include "framework/core/SystemHooks.h"

namespace Corvane
{

namespace
{

// Network errors the program meets, for systems whose message tables lack them (Wine has few of them).
struct KnownText
{
    std::uint32_t errorNr;
    const wchar_t* text;
};
const KnownText knownTexts[] = {
    {WSAENETDOWN, L"The network is down."},
    {WSAENETUNREACH, L"The network cannot be reached."},
    {WSAECONNABORTED, L"The connection was aborted on this computer."},
    {WSAECONNRESET, L"The connection was reset by the other side."},
    {WSAETIMEDOUT, L"The connection timed out: the other side did not answer in time."},
    {WSAECONNREFUSED, L"The connection was refused by the other side."},
    {WSAEHOSTUNREACH, L"The host cannot be reached."},
    {WSAHOST_NOT_FOUND, L"The host is not known."},
    {ERROR_INTERNET_TIMEOUT, L"The request has timed out."},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, L"The server name could not be resolved."},
    {ERROR_INTERNET_CANNOT_CONNECT, L"The attempt to connect to the server failed."},
    {ERROR_INTERNET_CONNECTION_ABORTED, L"The connection with the server was aborted."},
    {ERROR_INTERNET_CONNECTION_RESET, L"The connection with the server was reset."},
    {ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, L"A redirect from HTTPS to plain HTTP was refused."},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, L"The server's response was not valid."},
};

bool formatMessage(DWORD source, const void* module, std::uint32_t errorNr, wchar_t* text, DWORD size)
{
    return FormatMessageW(source | FORMAT_MESSAGE_IGNORE_INSERTS, module, errorNr,
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, size, nullptr) != 0;
}

// The system's text; for WinInet's numbers the text of WinInet's own table (the system's lacks them) when
// WinInet is loaded, which it is wherever it raised one; else the program's own text of a network error.
bool formatSystemError(std::uint32_t errorNr, wchar_t* text, std::size_t capacity)
{
    const DWORD size = capacity > 0xFFFF ? 0xFFFF : static_cast<DWORD>(capacity);
    if (size == 0)
        return false;
    if (formatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, errorNr, text, size))
        return true;
    if (errorNr >= INTERNET_ERROR_BASE && errorNr <= INTERNET_ERROR_LAST)
    {
        const HMODULE wininet = GetModuleHandleW(L"wininet.dll");
        if (wininet != nullptr && formatMessage(FORMAT_MESSAGE_FROM_HMODULE, wininet, errorNr, text, size))
            return true;
    }
    for (const KnownText& known : knownTexts)
    {
        if (known.errorNr != errorNr)
            continue;
        std::wcsncpy(text, known.text, size - 1);
        text[size - 1] = 0;
        return true;
    }
    return false;
}

void writeDebugOutput(const char* text)
{
    OutputDebugStringA(text);
}

struct CoreHooksInstaller
{
    CoreHooksInstaller()
    {
        setSystemErrorTextHook(&formatSystemError);
        setDebugOutputHook(&writeDebugOutput);
    }
};

__attribute__((init_priority(101))) CoreHooksInstaller coreHooksInstaller;

} // namespace

} // namespace Corvane

extern "C" void corvanePlatformCoreHooks() {}
