// A growable file in memory, both a sequential stream (with its own position) and a random-access stream.
// The file owns its bytes: the first N live inside the object (SmallAlloc<N>), larger contents on the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "framework/core/AutoArrayT.h"
#include "framework/core/IRndFileHandle.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RaiseSite.h"
#include "framework/core/SizeArith.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

template <class Alloc = SmallAlloc<4096>> class MemFile : public ISeqFileHandle, public IRndFileHandle
{
public:
    MemFile() noexcept = default;
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Sequential stream: reads and writes at the position, which may lie beyond the end after setSize.
    std::size_t read(void* buffer, std::size_t size) override
    {
        const std::size_t n = copyOut(buffer, size, position);
        position += n;
        return n;
    }
    // Accepts every byte; the file grows to the end of the write (bytes of a gap read as zero).
    std::size_t write(const void* buffer, std::size_t size) override
    {
        static const char* const fn = _intr::memberFunctionName(typeid(MemFile), "write");
        copyIn(buffer, size, position, CORVANE_LOC(fn));
        position += size;
        return size;
    }
    std::size_t peek(void* buffer, std::size_t size) override { return copyOut(buffer, size, position); }
    bool canRead() override { return position < content.getCount(); }
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override { return true; }

    // Random access; the sequential position does not move.
    std::size_t read(void* buffer, std::size_t size, std::uint64_t offset) override
    {
        return offset >= content.getCount() ? 0 : copyOut(buffer, size, static_cast<std::size_t>(offset));
    }
    std::size_t write(const void* buffer, std::size_t size, std::uint64_t offset) override
    {
        static const char* const fn = _intr::memberFunctionName(typeid(MemFile), "write");
        copyIn(buffer, size, offset, CORVANE_LOC(fn));
        return size;
    }
    // Grows (with zero bytes) or cuts the content; the position does not move.
    void setSize(std::uint64_t newSize) override
    {
        static const char* const fn = _intr::memberFunctionName(typeid(MemFile), "setSize");
        const std::size_t n = checkedEnd(newSize, 0, CORVANE_LOC(fn));
        if (n > content.getCount())
            content.addExtra(n - content.getCount());
        content.resize(n, 0);
    }
    std::uint64_t size() override { return content.getCount(); }

    [[nodiscard]] std::size_t getPosition() const noexcept { return position; }
    // Moves the sequential position (beyond the end reads nothing, a write there fills the gap with zeros).
    void setPosition(std::size_t newPosition) noexcept { position = newPosition; }
    [[nodiscard]] const unsigned char* getData() const noexcept { return content.getData(); }
    // The content in place, for a device that fills it after setSize.
    [[nodiscard]] unsigned char* getData() noexcept { return content.getData(); }

private:
    // The largest content a memory file can hold.
    static constexpr std::uint64_t maxContent = PTRDIFF_MAX;

    // offset + size as a content length; raises when it wraps or cannot be held.
    static std::size_t checkedEnd(std::uint64_t offset, std::size_t size, const CodeLocation& loc)
    {
        if (offset > maxContent || size > maxContent - offset)
            throwOutOfMemoryException(loc, _intr::addSize(static_cast<std::size_t>(offset), size));
        return static_cast<std::size_t>(offset) + size;
    }

    std::size_t copyOut(void* buffer, std::size_t size, std::size_t from) const
    {
        const std::size_t count = content.getCount();
        if (from >= count)
            return 0;
        const std::size_t n = size < count - from ? size : count - from;
        std::memcpy(buffer, content.getData() + from, n);
        return n;
    }

    void copyIn(const void* buffer, std::size_t size, std::uint64_t offset, const CodeLocation& loc)
    {
        const std::size_t end = checkedEnd(offset, size, loc);
        const std::size_t at = static_cast<std::size_t>(offset);
        const std::size_t count = content.getCount();
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        if (end > count)
        {
            // The source may be this file's own bytes, which growth moves.
            const unsigned char* base = content.getData();
            const bool own = count != 0 && bytes >= base && bytes < base + count;
            const std::size_t from = own ? static_cast<std::size_t>(bytes - base) : 0;
            content.addExtra(end - count); // the only step that can fail: nothing has changed yet
            if (own)
                bytes = content.getData() + from;
        }
        if (at < count)
        {
            // The part beyond the end first, while a source among the file's own bytes is still unchanged.
            const std::size_t inside = end < count ? size : count - at;
            content.append(bytes + inside, size - inside);
            std::memmove(content.getData() + at, bytes, inside);
            return;
        }
        if (at > count)
            content.resize(at, 0);
        content.append(bytes, size);
    }

    AutoArrayT<unsigned char, Alloc> content;
    std::size_t position = 0;
};

} // namespace Corvane
