// A sequential input that stops a source which never ends: it raises once more bytes than a limit have
// been read, or once the source has given fewer bytes than a rate floor asks over a window of time spent
// waiting for it (time the reader spends elsewhere does not count). It holds a reference to the source;
// its errors name the source by the name it was given.
#pragma once

#include <cstdint>

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"

namespace Corvane
{

class LimitedInput : public ISeqFileHandle
{
public:
    struct Limits
    {
        // More bytes than this raise.
        std::uint64_t maxBytes = UINT64_MAX;
        // Fewer bytes a second than this, over a window of windowMs spent in the source's reads, raise;
        // 0 (either of them) sets no floor.
        std::uint32_t minBytesPerSecond = 0;
        std::uint32_t windowMs = 0;
    };
    // Milliseconds from a fixed point (the system's tick count unless a test gives another clock).
    using Clock = std::uint64_t (*)();

    LimitedInput(const RefCntPtr<ISeqFileHandle>& source, const String& name, const Limits& limits,
                 Clock clock = nullptr);
    LimitedInput(const LimitedInput&) = delete;
    LimitedInput& operator=(const LimitedInput&) = delete;

    std::size_t read(void* buffer, std::size_t size) override;
    // An input only: takes nothing.
    std::size_t write(const void*, std::size_t) override { return 0; }
    std::size_t peek(void* buffer, std::size_t size) override;
    bool canRead() override;
    bool canWrite() override { return false; }
    void flush() override {}
    bool dataReady() override { return source->dataReady(); }

private:
    // Adds the time since began to the window; at the window's end checks the bytes it brought.
    void waited(std::uint64_t began, bool ended);

    RefCntPtr<ISeqFileHandle> source;
    String name;
    Limits limits;
    Clock clock;
    std::uint64_t total = 0;
    // The window: milliseconds waited in it and bytes it brought.
    std::uint64_t windowWaited = 0;
    std::uint64_t windowBytes = 0;
};

} // namespace Corvane
