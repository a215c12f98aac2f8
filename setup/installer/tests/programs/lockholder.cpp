// Test program: takes the installation lock of a folder the way trmsetup does, prints "locked", holds it
// for the given milliseconds, or with "stdin" until its standard input ends or gives a byte, and exits
// (which frees it).  lockholder <folder> <milliseconds>|stdin
#include <windows.h>

#include <cwchar>

#include "framework/core/RefCntPtr.h"
#include "setup/installer/Installer_t.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    TrmSetup::Installer_t installer(false, Corvane::String(argv[1]),
                                    Corvane::RefCntPtr<Corvane::ISeqFileHandle>());
    installer.lockLocal(installer.getInstallFolder());
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "locked\r\n", 8, &written, nullptr);
    if (std::wcscmp(argv[2], L"stdin") == 0)
    {
        char byte = 0;
        DWORD got = 0;
        ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
    }
    else
    {
        Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    }
    return 0;
}
