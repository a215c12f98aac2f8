// A file operation that failed, described by a message text of its own; the file name is kept, not shown.
#pragma once

#include "framework/platform/FileIOException.h"

namespace Corvane
{

class FileMsgException : public FileIOException
{
public:
    FileMsgException(const CodeLocation& location, std::uint32_t errorNr, const String& fileName,
                     const String& text)
        : Exception(location), FileIOException(location, errorNr, fileName), m_text(text)
    {
    }
    FileMsgException(const FileMsgException&) = default;
    CORVANE_EXCEPTION_COPIES(FileMsgException)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const String& getText() const { return m_text; }

private:
    String m_text;
};

} // namespace Corvane
