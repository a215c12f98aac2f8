// A buffer that another buffer flushes before it waits for input (console error before console input).
#pragma once

namespace Corvane
{

class IBufferFlush
{
public:
    virtual void flush() = 0;
    // A buffer's destruction flushes, which may raise.
    virtual ~IBufferFlush() noexcept(false) {}
};

} // namespace Corvane
