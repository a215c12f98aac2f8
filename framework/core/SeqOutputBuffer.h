// Sequential stream that writes into a fixed memory area owned by its creator and refuses what does not fit.
// The creator reads getWritten() to know how much of the area holds output.
#pragma once

#include <cstddef>

#include "framework/core/ISeqFileHandle.h"

namespace Corvane
{

class SeqOutputBuffer : public ISeqFileHandle
{
public:
    SeqOutputBuffer(void* area, std::size_t capacity) noexcept
        : area(static_cast<unsigned char*>(area)), written(0), capacity(capacity)
    {
    }

    // Nothing can be read back.
    std::size_t read(void* buffer, std::size_t size) override { return 0; }
    // Copies what still fits; 0 once the area is full.
    std::size_t write(const void* buffer, std::size_t size) override;
    std::size_t peek(void* buffer, std::size_t size) override { return 0; }
    bool canRead() override { return false; }
    // True also when the area is full: a full area shows only as short counts.
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override { return false; }

    [[nodiscard]] std::size_t getWritten() const noexcept { return written; }
    [[nodiscard]] std::size_t getCapacity() const noexcept { return capacity; }

private:
    unsigned char* area;
    std::size_t written;
    std::size_t capacity;
};

} // namespace Corvane
