// The process entry of every framework program; it stands alone in its file, so a program that defines
// its own wmain keeps it.
#include <windows.h>

#include "framework/platform/StartApp.h"

int wmain(int, wchar_t**)
{
    return Corvane::startApp(GetModuleHandleW(nullptr));
}
