// Test helper: exitwith <code> [more arguments]. Writes its own command line as UTF-8 into the file that
// the environment variable TRM_EXITWITH_RECORD names, waits until the file that TRM_EXITWITH_STOP names
// exists (when it is set; at most 120 s), deletes it to say it has seen it and exits with <code>. Built
// twice: as a console program and as a GUI program (exitwith-gui).
#include <windows.h>

#include <cwchar>
#include <string>

namespace
{

// The variable's value; empty when it is not set.
std::wstring variable(const wchar_t* name)
{
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

void record(const std::wstring& path)
{
    const wchar_t* line = GetCommandLineW();
    const int size = static_cast<int>(std::wcslen(line));
    const int length = WideCharToMultiByte(CP_UTF8, 0, line, size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, size, utf8.data(), length, nullptr, nullptr);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring recordFile = variable(L"TRM_EXITWITH_RECORD");
    if (!recordFile.empty())
        record(recordFile);
    const std::wstring stopFile = variable(L"TRM_EXITWITH_STOP");
    if (!stopFile.empty())
    {
        for (int waited = 0;
             waited < 120000 && GetFileAttributesW(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 20)
            Sleep(20);
        DeleteFileW(stopFile.c_str());
    }
    return argc > 1 ? static_cast<int>(std::wcstol(argv[1], nullptr, 10)) : 0;
}
