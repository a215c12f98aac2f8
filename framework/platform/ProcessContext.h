// The context of a Process: the child's handle and the job that holds it with what it starts, the three
// stream slots, the command line and environment block being built and the extra creation flags. Owns the
// handles and its stream references.
#pragma once

#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SmallAlloc.h"
#include "framework/platform/ChildTree.h"
#include "framework/platform/IProcessContext.h"
#include "framework/platform/KernelHandle.h"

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

    KernelHandle processHandle;
    // The running child and what it starts, until a wait has seen the child end.
    ChildTree tree;
    RefCntPtr<ISeqFileHandle> streams[3];
    Buffer commandLine;
    Buffer environment;
    std::uint32_t creationFlags = 0;
    bool batch;
    // Batch files: whether the interpreter reads the end of the command line as quoted.
    bool cmdQuoted = false;
};

// Appends text as one command-line argument: quoted (and escaped) only when needed. forCmd: as the one
// argument of a batch file (appendBatchArg).
void appendCommandLineArg(ProcessContext::Buffer& out, ConstStringT<wchar_t> text, bool forCmd);

// Appends text as an argument of a batch file, to be read back by a program that the batch file hands
// %* or "%~1" to. The interpreter's metacharacters & | < > ^ ( ) % ! , ; = and a trailing backslash
// also cause quoting, and % is written so that no variable is expanded. cmdQuoted: whether the
// interpreter reads the text before as quoted; updated.
void appendBatchArg(ProcessContext::Buffer& out, ConstStringT<wchar_t> text, bool& cmdQuoted);

} // namespace Corvane
