// Stream over a disk file: sequential and random access on one system handle, which it owns.
#pragma once

#include "framework/core/IRndFileHandle.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/platform/WindowsFileCommon.h"

namespace Corvane
{

class WindowsFile : public ISeqFileHandle, public IRndFileHandle, public WindowsFileCommon
{
public:
    WindowsFile(void* handle, const String& name, bool readable, bool writable) noexcept
        : WindowsFileCommon(handle, name), m_writable(writable), m_readable(readable)
    {
    }

    // One system read at the current position; 0 at the end of the file.
    std::size_t read(void* buffer, std::size_t size) override;
    std::size_t write(const void* buffer, std::size_t size) override;
    // A read that leaves the position where it was.
    std::size_t peek(void* buffer, std::size_t size) override;
    // Readable and the position is below the size.
    bool canRead() override;
    bool canWrite() override { return m_writable; }
    // Flushes the system's file buffers to the disk.
    void flush() override;
    bool dataReady() override { return false; }

    std::size_t read(void* buffer, std::size_t size, std::uint64_t offset) override;
    std::size_t write(const void* buffer, std::size_t size, std::uint64_t offset) override;
    void setSize(std::uint64_t size) override;
    std::uint64_t size() override;

private:
    bool m_writable;
    bool m_readable;
};

} // namespace Corvane
