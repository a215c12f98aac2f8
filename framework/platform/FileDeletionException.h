// Error of a file or folder that could not be deleted; message names the file and the system error.
#pragma once

#include "framework/platform/FileIOException.h"

namespace Corvane
{

class FileDeletionException : public FileIOException
{
public:
    FileDeletionException(const CodeLocation& location, std::uint32_t errorNr, const String& fileName)
        : Exception(location), FileIOException(location, errorNr, fileName)
    {
    }
    FileDeletionException(const FileDeletionException&) = default;
    CORVANE_EXCEPTION_COPIES(FileDeletionException)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
