// Stream handle in front of another handle: reads and writes are served from one array of N bytes and the
// inner handle is called only to refill or to flush. The buffer holds a reference to the inner handle;
// a linked flush target is not owned and must outlive the link.
#pragma once

#include <cstddef>
#include <cstring>
#include <exception>
#include <string>

#include "framework/core/CodeLocation.h"
#include "framework/core/Exception.h"
#include "framework/core/IBufferFlush.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

template <std::size_t N> class IOBuffer : public ISeqFileHandle, public IBufferFlush
{
    static_assert(N > 0);

public:
    explicit IOBuffer(const RefCntPtr<ISeqFileHandle>& inner) noexcept
        : inner(inner), uncaughtAtCreation(std::uncaught_exceptions())
    {
    }
    IOBuffer(const IOBuffer&) = delete;
    IOBuffer& operator=(const IOBuffer&) = delete;

    // Writes out pending output; a failure propagates unless another exception is unwinding.
    ~IOBuffer() noexcept(false) override
    {
        flushTarget = nullptr;
        try
        {
            flush();
        }
        catch (...)
        {
            rethrowUnlessUnwinding(uncaughtAtCreation);
        }
    }

    // Serves buffered input without a device call; refills (after writing out pending output here and in
    // the flush target) only when nothing is left unread. 0 at the end of the stream.
    std::size_t read(void* buffer, std::size_t size) override
    {
        if (size == 0)
            return 0;
        if (readPos >= readEnd)
        {
            flush();
            if (flushTarget != nullptr)
                flushTarget->flush();
            readPos = 0;
            readEnd = 0;
            readEnd = inner->read(data, N);
            if (readEnd == 0)
                return 0;
        }
        const std::size_t n = size < readEnd - readPos ? size : readEnd - readPos;
        std::memcpy(buffer, data + readPos, n);
        readPos += n;
        return n;
    }

    // Takes what fits in the output window; never overwrites unread input.
    std::size_t write(const void* buffer, std::size_t size) override
    {
        if (size == 0)
            return 0;
        for (;;)
        {
            const std::size_t limit = windowLimit();
            if (limit > writeEnd)
            {
                const std::size_t n = size < limit - writeEnd ? size : limit - writeEnd;
                std::memcpy(data + writeEnd, buffer, n);
                writeEnd += n;
                return n;
            }
            if (writeEnd > writeStart)
            {
                flush();
            }
            else if (readPos < readEnd && readEnd < N && writeStart != readEnd)
            {
                // Nothing pending and no room before the unread input (a refill by peek or canRead):
                // open the window after it.
                writeStart = writeEnd = readEnd;
            }
            else
            {
                return inner->write(buffer, size);
            }
        }
    }

    // For size 0: the number of unread bytes once at least one is buffered (0 at the end).
    std::size_t peek(void* buffer, std::size_t size) override
    {
        if (size == 0)
            return canRead() ? readEnd - readPos : 0;
        const std::size_t n = read(buffer, size);
        readPos -= n;
        return n;
    }

    bool canRead() override
    {
        if (readPos < readEnd)
            return true;
        unsigned char byte;
        return peek(&byte, 1) == 1;
    }

    bool canWrite() override { return inner->canWrite(); }

    bool dataReady() override { return readPos < readEnd || inner->dataReady(); }

    // Writes the pending output into the inner handle (without flushing the inner handle itself).
    // An inner handle that takes nothing raises WriteIteratorNoSpace; the unwritten rest stays pending.
    void flush() override
    {
        while (writeEnd > writeStart)
        {
            const std::size_t n = inner->write(data + writeStart, writeEnd - writeStart);
            if (n == 0)
                throwWriteIteratorNoSpace(CORVANE_LOC(flushSite()), typeid(unsigned char));
            writeStart += n;
        }
        const bool unread = readEnd > readPos;
        const std::size_t at = unread && N - readEnd > readPos ? readEnd : 0;
        writeStart = writeEnd = at;
    }

    // The target is flushed before every refill; null unlinks.
    void setFlushTarget(IBufferFlush* target) noexcept { flushTarget = target; }

private:
    // End of the room the output window may grow into.
    std::size_t windowLimit() const noexcept
    {
        if (readPos >= readEnd || writeStart >= readEnd)
            return N;   // no unread input, or the window lies after it
        return readPos; // the window lies before the unread input
    }

    static const char* flushSite()
    {
        static const std::string site = "Corvane::IOBuffer<" + std::to_string(N) + ">::flush";
        return site.c_str();
    }

    RefCntPtr<ISeqFileHandle> inner;
    IBufferFlush* flushTarget = nullptr;
    unsigned char data[N];
    std::size_t readPos = N;
    std::size_t writeEnd = 0;
    std::size_t readEnd = N;
    std::size_t writeStart = 0;
    int uncaughtAtCreation;
};

// Marks a handle that lives inside its owner so that no release ever deletes it; returns it for the
// reader or writer that is built on it next.
namespace _intr
{
template <class Handle> Handle* embed(Handle& handle) noexcept
{
    static_cast<RefCntObj&>(handle).setEmbedded();
    return &handle;
}
} // namespace _intr

} // namespace Corvane
