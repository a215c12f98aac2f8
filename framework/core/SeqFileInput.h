// Byte iterator over a sequential stream: one handle read (or peek) per byte. Copies share the handle and
// so read one stream. Put a buffer handle in front of a device that is read this way.
#pragma once

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/IteratorBase.h"

namespace Corvane
{

class SeqFileInput : public IIterator<unsigned char, SeqFileInput>
{
public:
    explicit SeqFileInput(const RefCntPtr<ISeqFileHandle>& h) : handle(h), lastByte(0) {}
    explicit SeqFileInput(ISeqFileHandle* h) : handle(h), lastByte(0) {}

    bool hasItems() { return handle->canRead(); }
    // The next byte, consumed; the end of the stream raises IteratorNoMoreItems.
    const unsigned char& getNext();
    // The next byte, not consumed; the end of the stream raises IteratorNoMoreItems.
    const unsigned char& peek();
    void skip() { getNext(); }
    std::size_t getRemain() { return handle->canRead() ? 1 : 0; }
    // Copies of one stream stand at the same place.
    bool equalTo(const SeqFileInput& other) const { return handle.get() == other.handle.get(); }
    bool lessThan(const SeqFileInput&) const { return false; }

    const RefCntPtr<ISeqFileHandle>& getHandle() const { return handle; }

private:
    RefCntPtr<ISeqFileHandle> handle;
    unsigned char lastByte;
};

} // namespace Corvane
