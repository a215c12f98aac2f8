// Debug-only checks of invariants the code relies on. CORVANE_DCHECK(condition): in builds without NDEBUG a
// false condition stops the program with its text and place; with NDEBUG the check compiles to nothing and
// the condition is never evaluated (it must still compile). Not for input or system failures: those raise.
#pragma once

namespace Corvane::_intr
{

// Writes "Check failed: <condition> (<file>:<line>)" to standard error and the debugger output, then aborts.
[[noreturn]] void debugCheckFailed(const char* condition, const char* file, int line) noexcept;

} // namespace Corvane::_intr

// Both forms are always there (tests use each); CORVANE_DCHECK is one of them by NDEBUG.
#define CORVANE_DCHECK_ON(condition)                                                                         \
    ((condition) ? static_cast<void>(0) : ::Corvane::_intr::debugCheckFailed(#condition, __FILE__, __LINE__))
#define CORVANE_DCHECK_OFF(condition) static_cast<void>(sizeof(!(condition)))

#ifdef NDEBUG
#define CORVANE_DCHECK(condition) CORVANE_DCHECK_OFF(condition)
#else
#define CORVANE_DCHECK(condition) CORVANE_DCHECK_ON(condition)
#endif
