// Test program: prints the system's short (8.3) form of the path given, in UTF-8, or the path itself when
// the system has none.  shortpath <path>
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    wchar_t buffer[4096];
    const DWORD length = GetShortPathNameW(argv[1], buffer, 4096);
    const std::wstring text =
        length != 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring(argv[1]);
    char bytes[16384];
    const int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes,
                                          sizeof bytes, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(count), &written, nullptr);
    return 0;
}
