// Test program: holds files open for reading, the way a virus scanner, an indexer or a backup agent does,
// prints "held" once they are all open and keeps them until the stop file exists (at most 120 seconds).
//   fileholder <stop file> read|readwrite|none <file>...
// "read" lets others only read the files, "readwrite" lets them read and write (not delete or replace),
// "none" lets nobody else open them.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    const DWORD share = std::wcscmp(argv[2], L"readwrite") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE
                        : std::wcscmp(argv[2], L"none") == 0    ? 0
                                                                : FILE_SHARE_READ;
    std::vector<HANDLE> held;
    for (int i = 3; i < argc; ++i)
    {
        const HANDLE file = CreateFileW(argv[i], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
        {
            std::printf("cannot open %ls: %lu\n", argv[i], GetLastError());
            return 1;
        }
        held.push_back(file);
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (int waited = 0; waited < 120000 && GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES;
         waited += 20)
        Sleep(20);
    for (HANDLE file : held)
        CloseHandle(file);
    return 0;
}
