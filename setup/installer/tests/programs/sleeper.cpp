// Test helper that stays running (its own executable stays in use) until the file named by its first
// argument exists, or 60 seconds pass. It creates the file named by its second argument once running, and
// the one named by its third when it ends because the first exists.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    if (argc >= 3)
    {
        HANDLE started = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (started != INVALID_HANDLE_VALUE)
            CloseHandle(started);
    }
    for (int waited = 0; waited < 60000; waited += 20)
    {
        if (GetFileAttributesW(argv[1]) != INVALID_FILE_ATTRIBUTES)
        {
            if (argc >= 4)
            {
                HANDLE done = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                if (done != INVALID_HANDLE_VALUE)
                    CloseHandle(done);
            }
            return 0;
        }
        Sleep(20);
    }
    return 1;
}
