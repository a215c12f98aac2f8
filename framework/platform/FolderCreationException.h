// Error of a folder that could not be created; message names the file and the system error.
#pragma once

#include "framework/platform/FileIOException.h"

namespace Corvane
{

class FolderCreationException : public FileIOException
{
public:
    FolderCreationException(const CodeLocation& location, std::uint32_t errorNr, const String& fileName)
        : Exception(location), FileIOException(location, errorNr, fileName)
    {
    }
    FolderCreationException(const FolderCreationException&) = default;
    CORVANE_EXCEPTION_COPIES(FolderCreationException)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
