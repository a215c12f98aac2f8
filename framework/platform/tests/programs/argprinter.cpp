// Test helper: prints what it received, one item a line on standard output (UTF-8):
//   "argc N", "arg I <UTF-16 units in hex>" for each CommandLineToArgvW item, "self <its own file>",
//   "cwd <folder>", "var <TRMTEST_VAR or (unset)>", "path <PATH>", "injob <0|1>", "pid <its process id>";
//   and "stderr line" on standard error. "exit N" as first arguments makes N the exit code; "sleep MS" sleeps
//   before exiting; "getenv NAME..." adds "env NAME=<value or (unset)>" for each name; "block" adds "block
//   NAME" for each entry of its environment block, in the block's order.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace
{

void write(HANDLE out, const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                        nullptr);
    bytes += "\r\n";
    DWORD done = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
}

std::wstring variable(const wchar_t* name)
{
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n == 0 ? std::wstring(L"(unset)") : std::wstring(buffer, n);
}

} // namespace

int wmain()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    write(out, L"argc " + std::to_wstring(argc));
    for (int i = 0; i < argc; ++i)
    {
        std::wstring hex;
        for (const wchar_t* p = argv[i]; *p != 0; ++p)
        {
            wchar_t unit[8];
            std::swprintf(unit, 8, L"%04X", static_cast<unsigned>(*p));
            hex += unit;
        }
        write(out, L"arg " + std::to_wstring(i) + L" " + hex);
    }
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    write(out, L"self " + std::wstring(self, length));
    wchar_t folder[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
    write(out, L"cwd " + std::wstring(folder, n));
    write(out, L"var " + variable(L"TRMTEST_VAR"));
    write(out, L"path " + variable(L"PATH"));
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    write(out, std::wstring(L"injob ") + (inJob ? L"1" : L"0"));
    write(out, L"pid " + std::to_wstring(GetCurrentProcessId()));
    write(GetStdHandle(STD_ERROR_HANDLE), L"stderr line");
    if (argc >= 2 && std::wcscmp(argv[1], L"getenv") == 0)
        for (int i = 2; i < argc; ++i)
            write(out, L"env " + std::wstring(argv[i]) + L"=" + variable(argv[i]));
    if (argc >= 2 && std::wcscmp(argv[1], L"block") == 0)
    {
        wchar_t* block = GetEnvironmentStringsW();
        for (const wchar_t* entry = block; *entry != 0; entry += std::wcslen(entry) + 1)
        {
            const wchar_t* split = std::wcschr(entry + 1, L'=');
            write(out, L"block " + (split != nullptr ? std::wstring(entry, split) : std::wstring(entry)));
        }
        FreeEnvironmentStringsW(block);
    }
    int code = 0;
    if (argc >= 3 && std::wcscmp(argv[1], L"exit") == 0)
        code = static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    if (argc >= 3 && std::wcscmp(argv[1], L"sleep") == 0)
        Sleep(std::wcstoul(argv[2], nullptr, 10));
    LocalFree(argv);
    return code;
}
