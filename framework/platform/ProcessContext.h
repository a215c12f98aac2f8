// The context of a Process: the child's handle, the three stream slots, the command line and environment
// block being built and the extra creation flags. Owns the handle and its stream references.
#pragma once

#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SmallAlloc.h"
#include "framework/platform/IProcessContext.h"

namespace Corvane
{

class ProcessContext : public IProcessContext
{
public:
    using Buffer = AutoArrayT<wchar_t, SmallAlloc<256>>;

    // forCmd: the program is a batch file; arguments are then quoted for the command interpreter too.
    explicit ProcessContext(bool forCmd);
    ~ProcessContext() noexcept(false) override;

    void appendArg(ConstStringT<wchar_t> text, bool restart) override;
    void setEnv(const Environment& env) override;

    // Closes the held process handle and keeps the new one.
    void setProcessHandle(void* handle);

    void* processHandle = nullptr;
    RefCntPtr<ISeqFileHandle> streams[3];
    Buffer commandLine;
    Buffer environment;
    std::uint32_t creationFlags = 0;
    bool batch;
};

// Appends text as one command-line argument: quoted (and escaped) only when needed. For the command
// interpreter the metacharacters & | < > ^ ( ) % ! , ; = also cause quoting, an inner quotation mark is
// doubled and % is written so that no variable is expanded.
void appendCommandLineArg(ProcessContext::Buffer& out, ConstStringT<wchar_t> text, bool forCmd);

} // namespace Corvane
