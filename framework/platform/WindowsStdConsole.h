// Stream over one of the process's standard handles. It takes a private duplicate of the handle on first
// use (the NUL device when the process has no such stream) and owns that duplicate.
#pragma once

#include "framework/platform/WindowsConsole.h"

namespace Corvane
{

class WindowsStdConsole : public WindowsConsole
{
public:
    // stdHandle: the system's number, -10 input, -11 output, -12 error.
    WindowsStdConsole(int stdHandle, const String& name, bool writing) noexcept;

    // The held duplicate (taken first when none is held yet).
    std::size_t getHandle(void* buffer, std::size_t size) override;

protected:
    void prepareHandle() override;

private:
    void updateHandle();

    int m_stdHandle;
};

} // namespace Corvane
