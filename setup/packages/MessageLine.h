// A message shown inside one line of output or of the log: the system's error texts end with a line end.
#pragma once

#include "framework/core/String.h"

namespace TrmSetup
{

// The message without its trailing CR, LF and blank characters.
Corvane::String messageLine(const Corvane::String& message);

} // namespace TrmSetup
