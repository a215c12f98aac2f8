// Sequential byte stream: files, pipes, the console, sockets, HTTP requests, buffers and memory streams.
// Handles are reference-counted and held through RefCntPtr<ISeqFileHandle>; device errors are exceptions.
#pragma once

#include <cstddef>

#include "framework/core/IInterface.h"
#include "framework/core/RefCntObj.h"
#include "framework/core/RefCntPtr.h"

namespace Corvane
{

class ISeqFileHandle : public virtual RefCntObj, public virtual IInterface
{
public:
    // Copies up to size bytes and consumes them; waits for at least one. 0 only at the end (or for size 0).
    virtual std::size_t read(void* buffer, std::size_t size) = 0;
    // Accepts up to size bytes; 0 means the stream takes nothing now (full or closed).
    virtual std::size_t write(const void* buffer, std::size_t size) = 0;
    // Copies up to size bytes that the next read would deliver, without consuming them; 0 at the end.
    virtual std::size_t peek(void* buffer, std::size_t size) = 0;
    // True while a read can still deliver data; may wait until that is known.
    virtual bool canRead() = 0;
    // True when the stream accepts writes at all (not a promise of room).
    virtual bool canWrite() = 0;
    virtual void flush() = 0;
    // True when a read would not wait; kinds that do not track it answer false.
    virtual bool dataReady() = 0;
};

using SeqFileHandlePtr = RefCntPtr<ISeqFileHandle>;

} // namespace Corvane
