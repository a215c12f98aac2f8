// A file in the system's temporary folder, open for writing, deleted when the last holder lets go.
// Holds the open stream and the full name; made by the file service's createTempFile.
#pragma once

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntObj.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"

namespace Corvane
{

class IFileIOServices;

class TemporaryFile final : public RefCntObj
{
public:
    TemporaryFile(IFileIOServices& service, const RefCntPtr<ISeqFileHandle>& stream, const String& name)
        : m_service(service), m_stream(stream), m_name(name)
    {
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Closes the stream (when nobody else holds it), then deletes the file; a failed deletion raises
    // FileDeletionException (swallowed while another exception unwinds).
    ~TemporaryFile() noexcept(false);

    [[nodiscard]] const String& getName() const noexcept { return m_name; }
    [[nodiscard]] const RefCntPtr<ISeqFileHandle>& getStream() const noexcept { return m_stream; }
    // Keeps the file: the destructor then only closes the stream. Returns the name it held.
    String detachName() noexcept
    {
        String name = m_name;
        m_name = String();
        return name;
    }

private:
    IFileIOServices& m_service;
    RefCntPtr<ISeqFileHandle> m_stream;
    String m_name;
};

} // namespace Corvane
