/*
 * Keeps two process-wide function pointers that setters swap and callers reach through
 * null-checked wrappers, so an unset hook does nothing.
 */
#include "framework/core/SystemHooks.h"

namespace Corvane
{

namespace
{

// Constant initialization makes both null before any static constructor runs.
constinit SystemErrorTextHook errorTextHook = nullptr;
constinit DebugOutputHook debugOutputHook = nullptr;

} // namespace

SystemErrorTextHook setSystemErrorTextHook(SystemErrorTextHook hook)
{
    const SystemErrorTextHook previous = errorTextHook;
    errorTextHook = hook;
    return previous;
}

DebugOutputHook setDebugOutputHook(DebugOutputHook hook)
{
    const DebugOutputHook previous = debugOutputHook;
    debugOutputHook = hook;
    return previous;
}

bool systemErrorText(std::uint32_t errorNr, wchar_t* text, std::size_t capacity)
{
    // With zero capacity the hook is not called, as not even a terminator would fit.
    return errorTextHook != nullptr && capacity != 0 && errorTextHook(errorNr, text, capacity);
}

void debugOutput(const char* text)
{
    if (debugOutputHook != nullptr)
        debugOutputHook(text);
}

} // namespace Corvane
