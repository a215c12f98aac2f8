// Test helper: a program carrying the slim tool set as INSTALLTOOLS resources. Run, it writes its tools
// into a new tools folder and prints the folder's path; the tests mostly load it as a data module.
#include <cstdio>

#include "framework/core/Exception.h"
#include "setup/packages/TempFld_t.h"

int wmain(int, wchar_t**)
{
    try {
        TrmSetup::TempFld_t folder;
        folder.loadFromRes(GetModuleHandleW(nullptr));
        std::printf("%ls\n", folder.getPath().cStr());
        return 0;
    } catch (const Corvane::Exception& e) {
        std::printf("!%s\n", e.what());
        return 1;
    }
}
