// Entry point of trmsetup.
#include <cstdio>

int wmain(int, wchar_t**)
{
    std::fputs("1.2.4\n", stdout);
    return 0;
}
