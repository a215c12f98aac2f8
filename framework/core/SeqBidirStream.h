// One stream made of two: reads go to an input handle, writes to an output handle. Holds a reference to each.
#pragma once

#include <cstddef>

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"

namespace Corvane
{

class SeqBidirStream : public ISeqFileHandle
{
public:
    SeqBidirStream(const RefCntPtr<ISeqFileHandle>& input, const RefCntPtr<ISeqFileHandle>& output) noexcept
        : input(input), output(output)
    {
    }

    std::size_t read(void* buffer, std::size_t size) override { return input->read(buffer, size); }
    std::size_t peek(void* buffer, std::size_t size) override { return input->peek(buffer, size); }
    bool canRead() override { return input->canRead(); }
    bool dataReady() override { return input->dataReady(); }
    std::size_t write(const void* buffer, std::size_t size) override { return output->write(buffer, size); }
    bool canWrite() override { return output->canWrite(); }
    void flush() override { output->flush(); }

private:
    RefCntPtr<ISeqFileHandle> input;
    RefCntPtr<ISeqFileHandle> output;
};

} // namespace Corvane
