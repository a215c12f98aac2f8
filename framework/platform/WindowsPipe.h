// One end of a pipe (reading or writing) over an overlapped system handle, which it owns together with the
// event that serves its transfers. One transfer at a time: an end is not read and written at once.
#pragma once

#include "framework/core/ISeqFileHandle.h"
#include "framework/platform/WindowsFileCommon.h"

namespace Corvane
{

class WindowsPipe : public ISeqFileHandle, public WindowsFileCommon
{
public:
    // Takes the handle and creates the transfer event; a failure raises FileOpenError and leaves the handle
    // with the caller.
    WindowsPipe(void* handle, const String& name, bool writingEnd);

    // 0 once the other end has closed.
    std::size_t read(void* buffer, std::size_t size) override;
    std::size_t write(const void* buffer, std::size_t size) override;
    // Waits for data or the end of the pipe; 0 at the end.
    std::size_t peek(void* buffer, std::size_t size) override;
    bool canRead() override;
    bool canWrite() override { return m_writingEnd; }
    void flush() override {}
    bool dataReady() override { return false; }

    // Completion of a transfer started with the pipe's event: the count transferred, 0 for a broken pipe.
    // ok is the start call's result, overlapped the transfer record (an OVERLAPPED).
    virtual std::size_t postIO(bool ok, void* overlapped, unsigned long count);

private:
    KernelHandle m_event;
    bool m_writingEnd;
};

} // namespace Corvane
