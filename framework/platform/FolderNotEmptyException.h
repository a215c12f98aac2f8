// Error of a folder that still holds entries and so cannot be deleted.
#pragma once

#include "framework/platform/FileDeletionException.h"

namespace Corvane
{

class FolderNotEmptyException : public FileDeletionException
{
public:
    FolderNotEmptyException(const CodeLocation& location, std::uint32_t errorNr, const String& folderName)
        : Exception(location), FileDeletionException(location, errorNr, folderName)
    {
    }
    FolderNotEmptyException(const FolderNotEmptyException&) = default;
    CORVANE_EXCEPTION_COPIES(FolderNotEmptyException)

    void message(ExceptionMsg& msg) const override;
};

} // namespace Corvane
