// A plain view {pointer, count} of items that someone else owns: a text or a part of an array.
#pragma once

#include <cstddef>

namespace Corvane
{

template <class T> class ArrayRef
{
public:
    constexpr ArrayRef() noexcept : ptr(nullptr), cnt(0) {}
    constexpr ArrayRef(T* items, std::size_t count) noexcept : ptr(items), cnt(count) {}

    constexpr T* getData() const noexcept { return ptr; }
    constexpr std::size_t getCount() const noexcept { return cnt; }

private:
    T* ptr;
    std::size_t cnt;
};

} // namespace Corvane
