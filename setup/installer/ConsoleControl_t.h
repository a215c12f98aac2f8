// The console control handler of an installer run: Ctrl+C, Ctrl+Break, closing the console, logoff and
// shutdown stop the run. The handler ends every running child with what it started and refuses new ones
// (Corvane::Process::stopAll); the main thread then saves the state as it is and ends the run with
// "Interrupted by ..." (interruptedByException). When the main thread does not come to that within exitGrace
// (a wait for the lock, a download), the handler writes the line itself and ends the process, which frees the
// lock; the children are gone by then. Installed for the lifetime of the object, one at a time.
// The system tells a program that uses windows (as this one does) of logoff and shutdown only through its
// windows: a hidden window of class sessionWindowClass, on a thread of its own, takes the end of the session
// (WM_ENDSESSION) to the same handler and holds the session's end until the process has ended. Where no
// window can be made (no desktop), Windows ends the process at logoff and shutdown: the running children end
// with their jobs and the state stays as saved after the last finished package.
#pragma once

#include <cstdint>

#include "framework/platform/KernelHandle.h"

namespace TrmSetup
{

class ConsoleControl_t
{
public:
    // Milliseconds the handler gives the main thread to take over the end of the run.
    static constexpr std::uint32_t exitGrace = 3000;
    // Milliseconds the handler waits for the ended children.
    static constexpr std::uint32_t childrenGrace = 2000;
    // The exit code of the ended children (the system's code for a console program ended by Ctrl+C).
    static constexpr std::uint32_t childExitCode = 0xC000013A;

    // The class name of the hidden window.
    static constexpr const wchar_t* sessionWindowClass = L"TrmSetup-Session-End";

    ConsoleControl_t();
    ~ConsoleControl_t();
    ConsoleControl_t(const ConsoleControl_t&) = delete;
    ConsoleControl_t& operator=(const ConsoleControl_t&) = delete;

    // The handler as the system calls it, on a thread of its own, with the event's number (CTRL_C_EVENT and
    // the others; the hidden window's thread with CTRL_LOGOFF_EVENT or CTRL_SHUTDOWN_EVENT); true when the
    // event was handled. Returns only for Ctrl+C and Ctrl+Break: after the others the system would end the
    // process on return.
    static bool onControlEvent(std::uint32_t event);
    // What stopped the run ("Ctrl+C", "Ctrl+Break", "closing the console", "logoff", "shutdown"), or null.
    [[nodiscard]] static const wchar_t* stopReason();
    // The main thread takes over the end of a stopped run: true when it may end the run itself; false when
    // the handler is ending the process already (the caller then only waits for that).
    static bool claimExit();

private:
    // The thread of the hidden window and the window; none where no window could be made.
    Corvane::KernelHandle windowThread;
    void* window = nullptr;
};

} // namespace TrmSetup
