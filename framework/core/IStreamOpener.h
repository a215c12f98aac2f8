// The two file-service operations the stream composites need (opening a named file, a standard stream),
// so that the core opens files without depending on the platform layer that implements them.
#pragma once

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"

namespace Corvane
{

class IStreamOpener
{
public:
    // Open modes and flags of openSeqFile.
    static constexpr unsigned int modeRead = 1;
    static constexpr unsigned int readFlags = 0xA0;

    // A file that cannot be opened raises the service's own error.
    virtual RefCntPtr<ISeqFileHandle> openSeqFile(const String& name, unsigned int mode,
                                                  unsigned int flags) = 0;
    // 0 standard input, 1 standard output, 2 standard error.
    virtual RefCntPtr<ISeqFileHandle> openStdFile(unsigned int stream) = 0;

    // The process's opener for the name forms of the composites; the platform layer sets it when the
    // program starts. getDefault raises NullPointerException when none was set.
    static void setDefault(IStreamOpener* opener) noexcept;
    static IStreamOpener& getDefault();

protected:
    ~IStreamOpener() = default;
};

} // namespace Corvane
