// Test helper: a sequential stream over bytes in memory; what is written is collected in 'written'.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"

namespace CorvaneTest
{

class MemoryStream : public Corvane::ISeqFileHandle
{
public:
    // Without an argument the stream starts empty, so canRead() is false from the start, while
    // writing still works.
    explicit MemoryStream(std::string bytes = std::string()) : data(std::move(bytes)) {}

    std::size_t read(void* buffer, std::size_t size) override
    {
        // Reading is a peek followed by a step forward, so both share one clamping rule.
        std::size_t n = peek(buffer, size);
        pos += n;
        return n;
    }
    std::size_t write(const void* buffer, std::size_t size) override
    {
        // Written bytes never reach data, so they cannot be read back from the same stream.
        written.append(static_cast<const char*>(buffer), size);
        return size;
    }
    std::size_t peek(void* buffer, std::size_t size) override
    {
        // Needs pos <= data.size(), or the unsigned difference would wrap. read() keeps this by
        // advancing no further than n: with 5 bytes and pos 3, a request for 4 gives 2.
        std::size_t n = std::min(size, data.size() - pos);
        std::memcpy(buffer, data.data() + pos, n);
        return n;
    }
    bool canRead() override { return pos < data.size(); }
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override { return canRead(); }

    std::string data;
    std::size_t pos = 0;
    std::string written;
};

inline Corvane::RefCntPtr<Corvane::ISeqFileHandle> memoryInput(const std::string& bytes)
{
    return Corvane::RefCntPtr<Corvane::ISeqFileHandle>(new MemoryStream(bytes));
}

} // namespace CorvaneTest
