// Error of a file that could not be opened; message names the file and the system error.
#pragma once

#include "framework/platform/FileIOException.h"

namespace Corvane
{

class FileOpenError : public FileIOException
{
public:
    FileOpenError(const CodeLocation& location, std::uint32_t errorNr, const String& fileName)
        : Exception(location), FileIOException(location, errorNr, fileName)
    {
    }
    FileOpenError(const FileOpenError&) = default;
    CORVANE_EXCEPTION_COPIES(FileOpenError)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
