// Start-up of a program: finds the current application, prepares the run (command line, program path,
// module-handle service, standard handles not inheritable) and runs it. Errors become the exception window
// and the exit code -1.
#pragma once

#include <cstdint>

#include "framework/platform/IApp.h"

namespace Corvane
{

// The exit code of the current application's run.
std::int32_t startApp(void* moduleHandle);

// start, with escaping exceptions routed to handleException and the exit code taken from
// getExitCodeOnException (asked again while it raises).
std::int32_t runApp(IApp& app, CmdLineItems items);

} // namespace Corvane
