// Error of a read, write or other transfer on an open file that failed; message names the file and the system
// error.
#pragma once

#include "framework/platform/FileIOException.h"

namespace Corvane
{

class FileIOError : public FileIOException
{
public:
    FileIOError(const CodeLocation& location, std::uint32_t errorNr, const String& fileName)
        : Exception(location), FileIOException(location, errorNr, fileName)
    {
    }
    FileIOError(const FileIOError&) = default;
    CORVANE_EXCEPTION_COPIES(FileIOError)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
