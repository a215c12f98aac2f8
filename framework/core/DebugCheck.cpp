/*
 * Reports a failed check on standard error and to the debugger, then ends the program.
 */
#include "framework/core/DebugCheck.h"

#include <cstdio>
#include <cstdlib>

#include "framework/core/SystemHooks.h"

namespace Corvane::_intr
{

void debugCheckFailed(const char* condition, const char* file, int line) noexcept
{
    char text[1024];
    // A longer text is cut to 1023 characters and still terminated.
    std::snprintf(text, sizeof text, "Check failed: %s (%s:%d)\n", condition, file, line);
    std::fputs(text, stderr);
    std::fflush(stderr);
    debugOutput(text);
    std::abort();
}

} // namespace Corvane::_intr
