// Test helper: writes UTF-8 text through the file service's standard output to the console it runs in
// (a pseudo console of the test), with sequences split between two writes, on a console whose code page
// is not UTF-8; then reports the code page it finds afterwards.
#include <windows.h>

#include "framework/core/RefCntPtr.h"
#include "framework/platform/WindowsFileService.h"

int wmain()
{
    // The standard output the test hands over may be its own pipe: the console's screen serves instead.
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_CHAR)
        SetStdHandle(STD_OUTPUT_HANDLE,
                     CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    SetConsoleOutputCP(437);
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> out = Corvane::getFileService().openStdFile(1);
    // "<ä€>" with the two-byte and the three-byte sequence each split between writes.
    out->write("<\xC3", 2);
    out->write("\xA4\xE2\x82", 3);
    out->write("\xAC>\r\n", 4);
    const char* const page = GetConsoleOutputCP() == 437 ? "page kept\r\n" : "page changed\r\n";
    out->write(page, lstrlenA(page));
    return 0;
}
