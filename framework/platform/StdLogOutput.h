// The default log output: each line in UTF-8 with CR LF to the log stream (when one is set) and to
// standard error (opened through the file service on the first line). One shared instance is made on
// first use and destroyed at exit; its streams are its own references.
#pragma once

#include "framework/core/AutoArrayT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/StdAlloc.h"
#include "framework/platform/LLMutex.h"
#include "framework/platform/LogOutputAdapter.h"

namespace Corvane
{

extern template class LogOutputAdapter<LLMutex>;

class StdLogOutput : public LogOutputAdapter<LLMutex>
{
public:
    StdLogOutput();
    ~StdLogOutput() noexcept(false) override;

    // The shared output (made on first use).
    static StdLogOutput& getInstance();

    // Every line also goes to this stream, before standard error; null detaches it.
    void setLogStream(const RefCntPtr<ISeqFileHandle>& stream);
    // Whether lines go to standard error (on by default).
    void setEcho(bool on);

protected:
    void writeLine() override;

private:
    RefCntPtr<ISeqFileHandle> logStream;
    RefCntPtr<ISeqFileHandle> stdErr;
    bool echo = true;
    AutoArrayT<unsigned char, StdAlloc> bytes;
};

} // namespace Corvane
