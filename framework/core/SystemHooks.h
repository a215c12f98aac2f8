// What the core needs of the operating system, handed in by the platform layer when a program starts: the
// system's text for an error number and the debugger output. Without them there is no text and the output
// goes nowhere, so the core itself never calls the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvane
{

// Writes the zero-terminated text for the error number into text (at most capacity units); false when the
// system has none.
using SystemErrorTextHook = bool (*)(std::uint32_t errorNr, wchar_t* text, std::size_t capacity);
// Writes a text to the debugger's output.
using DebugOutputHook = void (*)(const char* text);

// Each setter returns the hook it replaced; set them while one thread runs (at start-up).
SystemErrorTextHook setSystemErrorTextHook(SystemErrorTextHook hook);
DebugOutputHook setDebugOutputHook(DebugOutputHook hook);

// Through the hooks in force.
bool systemErrorText(std::uint32_t errorNr, wchar_t* text, std::size_t capacity);
void debugOutput(const char* text);

} // namespace Corvane
