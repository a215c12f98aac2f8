// Index allocators: TLSAllocator (returned indexes in a max-heap, fresh ones from a counter) and
// MTTLSAllocator, which guards another allocator with a critical section once threads exist.
#pragma once

#include <cstdint>

#include "framework/core/SortFilter.h"
#include "framework/platform/ITLSAllocator.h"

namespace Corvane
{

class TLSAllocator : public ITLSAllocator
{
public:
    std::uint32_t alloc() override;
    void free(std::uint32_t index) override;
    std::int32_t maxIndex() const override;

private:
    SortFilter<std::uint32_t> freed;
    std::uint32_t counter = 0;
};

class MTTLSAllocator : public ITLSAllocator
{
public:
    // Guards target (not owned).
    explicit MTTLSAllocator(ITLSAllocator& target);
    ~MTTLSAllocator() noexcept(false) override;
    MTTLSAllocator(const MTTLSAllocator&) = delete;
    MTTLSAllocator& operator=(const MTTLSAllocator&) = delete;

    std::uint32_t alloc() override;
    void free(std::uint32_t index) override;
    std::int32_t maxIndex() const override;
    [[nodiscard]] ITLSAllocator& getTarget() const { return target; }

private:
    alignas(8) unsigned char section[64]; // CRITICAL_SECTION
    ITLSAllocator& target;
};

} // namespace Corvane
