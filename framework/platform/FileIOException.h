// A file or folder operation the system refused: the system error number and the file name.
#pragma once

#include "framework/core/ErrNoException.h"
#include "framework/core/String.h"
#include "framework/platform/IOException.h"

namespace Corvane
{

class FileIOException : public IOException, public ErrNoException
{
public:
    FileIOException(const CodeLocation& location, std::uint32_t errorNr, const String& fileName)
        : Exception(location), IOException(location), ErrNoException(location, errorNr), m_fileName(fileName)
    {
    }
    FileIOException(const FileIOException&) = default;
    CORVANE_EXCEPTION_COPIES(FileIOException)

    const char* getStaticDesc() const override;
    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const String& getFileName() const { return m_fileName; }

private:
    String m_fileName;
};

} // namespace Corvane
