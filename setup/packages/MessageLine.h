// A message shown inside one line of output or of the log: reasons are joined with line breaks, and the
// system's error texts may hold and end with them.
#pragma once

#include "framework/core/String.h"

namespace TrmSetup
{

// The message on one line: every run of CR and LF characters, with the blanks around it, becomes one
// blank; at the end it goes.
Corvane::String messageLine(const Corvane::String& message);

} // namespace TrmSetup
