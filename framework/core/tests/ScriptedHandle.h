// Test helper: a sequential stream that serves scripted input in limited pieces, takes output in scripted
// amounts and records every call in order ("read 256 -> 3", "write 5 -> 5", "flush").
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "framework/core/ISeqFileHandle.h"

namespace CorvaneTest
{

class ScriptedHandle : public Corvane::ISeqFileHandle
{
public:
    explicit ScriptedHandle(std::string input = std::string(),
                            std::size_t maxRead = static_cast<std::size_t>(-1))
        : input(std::move(input)), maxRead(maxRead)
    {
    }

    std::size_t read(void* buffer, std::size_t size) override
    {
        const std::size_t n = std::min({size, maxRead, input.size() - pos});
        std::memcpy(buffer, input.data() + pos, n);
        pos += n;
        record("read " + std::to_string(size) + " -> " + std::to_string(n));
        return n;
    }
    std::size_t write(const void* buffer, std::size_t size) override
    {
        std::size_t n = size;
        if (!accepts.empty())
        {
            n = std::min(size, accepts.front());
            accepts.pop_front();
        }
        written.append(static_cast<const char*>(buffer), n);
        record("write " + std::to_string(size) + " -> " + std::to_string(n));
        return n;
    }
    std::size_t peek(void* buffer, std::size_t size) override
    {
        const std::size_t n = std::min({size, maxRead, input.size() - pos});
        std::memcpy(buffer, input.data() + pos, n);
        return n;
    }
    bool canRead() override { return pos < input.size(); }
    bool canWrite() override { return true; }
    void flush() override { record("flush"); }
    bool dataReady() override { return false; }

    std::string input;
    std::size_t maxRead;
    std::size_t pos = 0;
    std::deque<std::size_t> accepts; // amounts the next writes take; empty = everything
    std::string written;
    std::vector<std::string> calls;
    // When set, calls are also recorded here with the name in front, in one order across handles.
    std::vector<std::string>* sharedLog = nullptr;
    std::string name;

private:
    void record(const std::string& call)
    {
        calls.push_back(call);
        if (sharedLog != nullptr)
            sharedLog->push_back(name + ": " + call);
    }
};

} // namespace CorvaneTest
