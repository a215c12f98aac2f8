// Test helper: a program carrying the slim tool set as INSTALLTOOLS resources. Run, it writes its own
// tools into a new tools folder and prints the folder's path, then one line "<file> <size>" per file
// found there; the folder goes when the program ends. The tests also load it as a data module.
#include <windows.h>

#include <cstdio>

#include "framework/core/Exception.h"
#include "setup/packages/TempFld_t.h"

int wmain(int, wchar_t**)
{
    try
    {
        TrmSetup::TempFld_t folder;
        folder.loadFromRes(GetModuleHandleW(nullptr));
        std::printf("%ls\n", folder.getPath().cStr());
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW(folder.makePath(L"*").cStr(), &found);
        if (find != INVALID_HANDLE_VALUE)
        {
            do
            {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    std::printf("%ls %lu\n", found.cFileName, static_cast<unsigned long>(found.nFileSizeLow));
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        std::fflush(stdout);
        return 0;
    }
    catch (const Corvane::Exception& e)
    {
        std::printf("!%s\n", e.what());
        return 1;
    }
}
