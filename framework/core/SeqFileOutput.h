// Byte writer over a sequential stream (copies share the handle), and writeFully, which pushes a whole
// block through a handle that may take it in parts.
#pragma once

#include <cstddef>

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/IteratorBase.h"

namespace Corvane
{

// Writes the block again and again from where the last write stopped, until it is done or a write
// accepts nothing. Returns the bytes written; a short result is not an error here.
std::size_t writeFully(const void* buffer, ISeqFileHandle& handle, std::size_t count);

class SeqFileOutput : public IWriteIterator<unsigned char, SeqFileOutput>
{
public:
    explicit SeqFileOutput(const RefCntPtr<ISeqFileHandle>& h) : handle(h) {}
    explicit SeqFileOutput(ISeqFileHandle* h) : handle(h) {}

    // One byte; a handle that takes nothing raises WriteIteratorNoSpace.
    void write(unsigned char byte);
    // The whole block through writeFully; a short write raises WriteIteratorNoSpace after what was taken.
    void blockWrite(const unsigned char* buffer, std::size_t count);
    // The block transfer of every write iterator, done with writeFully: a short write raises only when exact.
    std::size_t blockWrite(const unsigned char* buffer, std::size_t count, bool exact);
    bool hasItems() { return handle->canWrite(); }
    bool canAccept() { return handle->canWrite(); }
    void flush() { handle->flush(); }

    // Copies bytes one at a time while the source has items and the handle can write; returns the count.
    template <class Iter> std::size_t copyFrom(Iter& source)
    {
        std::size_t n = 0;
        while (source.hasItems() && handle->canWrite())
        {
            write(static_cast<unsigned char>(source.getNext()));
            ++n;
        }
        return n;
    }

    const RefCntPtr<ISeqFileHandle>& getHandle() const { return handle; }

private:
    RefCntPtr<ISeqFileHandle> handle;
};

} // namespace Corvane
