// Hands out thread-local slot indexes; a freed index is handed out again.
#pragma once

#include <cstdint>

namespace Corvane
{

class ITLSAllocator
{
public:
    virtual std::uint32_t alloc() = 0;
    virtual void free(std::uint32_t index) = 0;
    virtual ~ITLSAllocator() noexcept(false) {}
    // The greatest index handed out so far; -1 when none.
    virtual std::int32_t maxIndex() const = 0;
};

} // namespace Corvane
