// Test helper: holdfile <file> <stop file> <started file>. Keeps <file> open without sharing (so nobody
// can read, write, rename or delete it) until <stop file> exists, at most 120 s; creates <started file>
// once the file is open. Exit code 2 when the file cannot be opened.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    const HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 2;
    const HANDLE started = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (started != INVALID_HANDLE_VALUE)
        CloseHandle(started);
    for (int waited = 0; waited < 120000 && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES;
         waited += 20)
        Sleep(20);
    CloseHandle(held);
    return 0;
}
