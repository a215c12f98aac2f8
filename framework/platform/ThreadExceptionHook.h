// Hands an exception that nobody on a thread can take any more to the current application's thread-exception
// hook: the end of a started thread, a queue message's functor, a window procedure. Nothing leaves it.
#pragma once

#include "framework/core/CodeLocation.h"

namespace Corvane
{

// Call inside a catch block. The exception being handled goes to the hook: a framework Exception as it is,
// another standard exception wrapped in StdException, anything else as UnknownException (both made at the
// location). Without a current application the exception is dropped.
void passToThreadExceptionHook(const CodeLocation& location) noexcept;

} // namespace Corvane
