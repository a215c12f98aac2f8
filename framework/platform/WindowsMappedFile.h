// A disk file mapped into memory: owns the file handle and the mapping handle; views keep it alive.
#pragma once

#include "framework/core/String.h"
#include "framework/platform/IMappedFile.h"
#include "framework/platform/KernelHandle.h"

namespace Corvane
{

class WindowsMappedFile : public IMappedFile
{
public:
    // Type 2 and 3 map for reading and writing, any other type for reading only.
    WindowsMappedFile(ConstStringT<wchar_t> name, unsigned int type);
    ~WindowsMappedFile() noexcept(false) override;

    MappedView map(unsigned int type, bool copyOnWrite) override;
    MappedView map(std::uint64_t offset, std::uint32_t size, unsigned int type, bool copyOnWrite) override;
    void unmap(const MappedView::Region& view) override;
    void flush(const MappedView::Region& view) override;
    void lock(const MappedView::Region& view) override;
    void unlock(const MappedView::Region& view) override;

private:
    static unsigned long viewAccess(unsigned int type, bool copyOnWrite);
    static std::uint64_t granularity();

    KernelHandle m_file;
    KernelHandle m_mapping; // closed before the file
};

} // namespace Corvane
