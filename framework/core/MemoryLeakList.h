// Shared list of leaked blocks {address, size, id} that a cluster allocator hands to MemoryLeakException.
// One counted buffer (header as the string buffer's) shared by every copy; the last holder frees it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvane
{

class IRuntimeAlloc;

struct LeakRecord
{
    std::uintptr_t address;
    std::uint32_t size;
    std::uint32_t id;
};

class MemoryLeakList
{
public:
    MemoryLeakList() noexcept = default;
    // Room for capacity records from alloc (the default allocator when null).
    explicit MemoryLeakList(std::size_t capacity, IRuntimeAlloc* alloc = nullptr);
    MemoryLeakList(const MemoryLeakList& other) noexcept;
    MemoryLeakList& operator=(const MemoryLeakList& other) noexcept;
    ~MemoryLeakList();

    // False, and nothing stored, when the list is full.
    bool add(const void* address, std::uint32_t size, std::uint32_t id) noexcept;
    [[nodiscard]] std::size_t getCount() const noexcept { return m_buf ? m_buf->length : 0; }
    [[nodiscard]] std::size_t getCapacity() const noexcept { return m_buf ? m_buf->capacity : 0; }
    [[nodiscard]] const LeakRecord& operator[](std::size_t i) const noexcept { return records()[i]; }
    [[nodiscard]] bool isEmpty() const noexcept { return getCount() == 0; }
    // Holders of the shared buffer (0 for an empty list).
    [[nodiscard]] std::uint32_t getHolders() const noexcept;
    void release() noexcept;

private:
    struct Header
    {
        std::int32_t counter;
        IRuntimeAlloc* alloc;
        std::uint32_t capacity;
        std::uint32_t length;
    };
    static std::size_t byteSize(std::size_t capacity);
    [[nodiscard]] LeakRecord* records() const noexcept { return reinterpret_cast<LeakRecord*>(m_buf + 1); }
    void addRef() noexcept;

    Header* m_buf = nullptr;
};

} // namespace Corvane
