// Random access at 64-bit offsets, beside ISeqFileHandle on the stream kinds that can seek (disk files,
// memory files). Reached from a sequential handle through getIfc/findIfc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/IInterface.h"
#include "framework/core/RefCntObj.h"

namespace Corvane
{

class IRndFileHandle : public virtual RefCntObj, public virtual IInterface
{
public:
    // Reads at the offset without moving any sequential position; 0 at or beyond the end.
    virtual std::size_t read(void* buffer, std::size_t size, std::uint64_t offset) = 0;
    // Writes at the offset; a range that ends beyond the size extends the stream.
    virtual std::size_t write(const void* buffer, std::size_t size, std::uint64_t offset) = 0;
    virtual void setSize(std::uint64_t size) = 0;
    virtual std::uint64_t size() = 0;
};

} // namespace Corvane
