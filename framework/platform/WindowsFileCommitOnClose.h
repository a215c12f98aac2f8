// A file written under the target name with ".$$$" appended and put in the target's place only when it is
// complete: on a clean close (or commit) the target is replaced whole; on a close during unwinding or after
// a failed write the temporary file is deleted and the target stays as it was.
#pragma once

#include "framework/core/IRndFileHandle.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/IFileExtractHandle.h"
#include "framework/platform/WindowsFile.h"

namespace Corvane
{

class WindowsFileCommitOnClose : public IFileExtractHandle, public ISeqFileHandle, public IRndFileHandle
{
public:
    // stream: the open temporary file (must be a WindowsFile); target: the name it replaces.
    WindowsFileCommitOnClose(const RefCntPtr<ISeqFileHandle>& stream, const String& target);
    // Commits or discards (see the class comment); a failed replacement raises FileMsgException.
    ~WindowsFileCommitOnClose() noexcept(false) override;

    // Flushes the data to the disk and replaces the target now; later writes are refused. Raises
    // FileMsgException when the target cannot be replaced (the target then stays as it was).
    void commit();

    std::size_t read(void* buffer, std::size_t size) override;
    std::size_t write(const void* buffer, std::size_t size) override;
    std::size_t peek(void* buffer, std::size_t size) override;
    bool canRead() override;
    bool canWrite() override;
    void flush() override;
    bool dataReady() override;

    std::size_t read(void* buffer, std::size_t size, std::uint64_t offset) override;
    std::size_t write(const void* buffer, std::size_t size, std::uint64_t offset) override;
    void setSize(std::uint64_t size) override;
    std::uint64_t size() override;

    std::size_t getHandle(void* buffer, std::size_t size) override;

    [[nodiscard]] const String& getTargetName() const noexcept { return m_target; }

private:
    WindowsFile& file();
    void finish(bool keep, const char* site);

    RefCntPtr<WindowsFile> m_file;
    String m_target;
    int m_uncaughtAtOpen;
    bool m_failed = false;
    bool m_done = false;
};

} // namespace Corvane
