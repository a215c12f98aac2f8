// Test helper: starts the rest of its command line as a program with no standard input, its own standard
// output and error passed on. Leading switches: "-detach" starts it without a console too, "-noerr" without
// standard error, "-noout" without standard output. Exits with the program's exit code, or 98 when it
// cannot be started.
#include <windows.h>

namespace
{

// The command line after the first token and the blanks behind it.
const wchar_t* afterToken(const wchar_t* text)
{
    bool quoted = false;
    for (; *text != 0 && (quoted || (*text != L' ' && *text != L'\t')); ++text)
        if (*text == L'"')
            quoted = !quoted;
    while (*text == L' ' || *text == L'\t')
        ++text;
    return text;
}

// Whether the text begins with the switch as a token of its own.
bool startsWith(const wchar_t* text, const wchar_t* word)
{
    const int length = lstrlenW(word);
    return CompareStringOrdinal(text, length, word, length, FALSE) == CSTR_EQUAL &&
           (text[length] == L' ' || text[length] == 0);
}

} // namespace

int wmain()
{
    const wchar_t* rest = afterToken(GetCommandLineW());
    DWORD flags = 0;
    bool noOut = false;
    bool noErr = false;
    for (;;)
    {
        if (startsWith(rest, L"-detach"))
            flags = DETACHED_PROCESS;
        else if (startsWith(rest, L"-noerr"))
            noErr = true;
        else if (startsWith(rest, L"-noout"))
            noOut = true;
        else
            break;
        rest = afterToken(rest);
    }
    const int length = lstrlenW(rest);
    wchar_t* line = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t)));
    lstrcpyW(line, rest);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = noOut ? nullptr : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = noErr ? nullptr : GetStdHandle(STD_ERROR_HANDLE);
    if (startup.hStdOutput != nullptr)
        SetHandleInformation(startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    if (startup.hStdError != nullptr)
        SetHandleInformation(startup.hStdError, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process))
        return 98;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}
