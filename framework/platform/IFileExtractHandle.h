// Access to the system handle behind a stream (for handing it to a child process, for example).
// The handle stays owned by the stream.
#pragma once

#include <cstddef>

namespace Corvane
{

class IFileExtractHandle
{
public:
    // Returns the bytes a handle needs (sizeof(HANDLE)); copies the handle when buffer is not null and at
    // least that large; a smaller buffer gets nothing and the result is 0.
    virtual std::size_t getHandle(void* buffer, std::size_t size) = 0;
    virtual ~IFileExtractHandle() noexcept(false) {}
};

} // namespace Corvane
