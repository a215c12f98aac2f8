// Test helper: breakaway <program> [arguments...] starts the rest of its own command line with
// CREATE_BREAKAWAY_FROM_JOB (handles inherited, so the program writes where this one does), as vendor setups
// start an updater or a service that outlives them. Prints "breakaway started" and exits with 0, or prints
// "breakaway error <n>" and exits with the system error number n. It does not wait for the program.
#include <windows.h>

#include <string>

namespace
{

void say(const std::string& text)
{
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

// The command line after the first item (this program), as CommandLineToArgvW reads the first item.
std::wstring rest(const wchar_t* line)
{
    bool quoted = false;
    for (; *line != 0 && (quoted || (*line != L' ' && *line != L'\t')); ++line)
        if (*line == L'"')
            quoted = !quoted;
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

} // namespace

int wmain()
{
    std::wstring command = rest(GetCommandLineW());
    if (command.empty())
        return 2;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_BREAKAWAY_FROM_JOB, nullptr,
                        nullptr, &startup, &info))
    {
        const DWORD error = GetLastError();
        say("breakaway error " + std::to_string(error) + "\r\n");
        return static_cast<int>(error);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    say("breakaway started\r\n");
    return 0;
}
