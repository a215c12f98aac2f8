// Test program: prints the system's tick count (milliseconds since start, GetTickCount) in decimal, for
// tests that take names derived from it.
#include <windows.h>

#include <cstdio>

int wmain()
{
    std::printf("%lu\n", static_cast<unsigned long>(GetTickCount()));
    return 0;
}
