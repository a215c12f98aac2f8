// Gives the core the system's error texts and the debugger output. A static initialiser installs them; the
// platform library makes every program that links it link this file.
#include <windows.h>

#include "framework/core/SystemHooks.h"

namespace Corvane
{

namespace
{

bool formatSystemError(std::uint32_t errorNr, wchar_t* text, std::size_t capacity)
{
    const DWORD size = capacity > 0xFFFF ? 0xFFFF : static_cast<DWORD>(capacity);
    return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, errorNr,
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, size, nullptr) != 0;
}

void writeDebugOutput(const char* text)
{
    OutputDebugStringA(text);
}

struct CoreHooksInstaller
{
    CoreHooksInstaller()
    {
        setSystemErrorTextHook(&formatSystemError);
        setDebugOutputHook(&writeDebugOutput);
    }
};

__attribute__((init_priority(101))) CoreHooksInstaller coreHooksInstaller;

} // namespace

} // namespace Corvane

extern "C" void corvanePlatformCoreHooks() {}
