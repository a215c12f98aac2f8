/*
 * Builds the texts of the file errors in steps: a class sets its own pattern with the file name or
 * text, then hands the same msg to FileIOException::message, which passes it on to ErrNoException.
 * The pattern has to be set before the parent is called.
 */
#include "framework/platform/FileExceptions.h"

#include "framework/core/ExceptionMsg.h"

namespace Corvane
{

const char* IOException::getStaticDesc() const
{
    return "This base exception describes all input output problems";
}

const char* FileIOException::getStaticDesc() const
{
    return "Exception is thrown, when request to an operation with file is rejected by the operation system. "
           "Error "
           "code and filename is stored with this exception";
}

// Takes the ErrNoException side of the two bases, the one that was constructed with the error
// number.
void FileIOException::message(ExceptionMsg& msg) const
{
    ErrNoException::message(msg);
}

void FileOpenError::message(ExceptionMsg& msg) const
{
    msg.setPattern("Failed to open file: '%1', because: ") << getFileName();
    FileIOException::message(msg);
}

void FileIOError::message(ExceptionMsg& msg) const
{
    msg.setPattern("Unable to perform I/O operation on file: '%1', because: ") << getFileName();
    FileIOException::message(msg);
}

void FileMsgException::message(ExceptionMsg& msg) const
{
    msg.setPattern("%1: ") << m_text;
    FileIOException::message(msg);
}

void FolderCreationException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Cannot create folder '%1', because: ") << getFileName();
    FileIOException::message(msg);
}

void FileDeletionException::message(ExceptionMsg& msg) const
{
    msg.setPattern("File or folder '%1' cannot be deleted: ") << getFileName();
    FileIOException::message(msg);
}

// Goes past FileDeletionException::message, which would set its own "cannot be deleted" pattern on
// the same msg after this one.
void FolderNotEmptyException::message(ExceptionMsg& msg) const
{
    msg.setPattern("Folder '%1' is not empty, cannot be deleted. ") << getFileName();
    // Its own text replaces the parent's.
    ErrNoException::message(msg); // NOLINT(bugprone-parent-virtual-call)
}

} // namespace Corvane
