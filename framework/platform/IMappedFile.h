// A file mapped into memory, and MappedView, one mapped piece of it. A view keeps its mapped file alive;
// the last copy of a view unmaps it.
#pragma once

#include <cstdint>

#include "framework/core/RefCntObj.h"
#include "framework/core/RefCntPtr.h"

namespace Corvane
{

class IMappedFile;

class MappedView
{
public:
    // One mapped block, shared by the copies of a view.
    class Region final : public RefCntObj
    {
    public:
        Region(IMappedFile* file, void* address, std::uint32_t size, std::uint64_t offset) noexcept;
        Region(const Region&) = delete;
        Region& operator=(const Region&) = delete;
        // Unmaps through the owning file.
        ~Region() noexcept(false);

        RefCntPtr<IMappedFile> file;
        void* address;      // the first requested byte
        std::uint32_t size; // bytes from address
        std::uint64_t offset;
    };

    MappedView() = default;
    explicit MappedView(Region* region) : m_region(region) {}

    [[nodiscard]] void* getAddress() const noexcept { return m_region ? m_region->address : nullptr; }
    [[nodiscard]] std::uint32_t getSize() const noexcept { return m_region ? m_region->size : 0; }
    [[nodiscard]] std::uint64_t getOffset() const noexcept { return m_region ? m_region->offset : 0; }
    [[nodiscard]] const Region* getRegion() const noexcept { return m_region.get(); }

private:
    RefCntPtr<Region> m_region;
};

class IMappedFile : public RefCntObj
{
public:
    // Access type 1 read, 2 write, 3 all; copyOnWrite keeps changes private to the process.
    virtual MappedView map(unsigned int type, bool copyOnWrite) = 0;
    virtual MappedView map(std::uint64_t offset, std::uint32_t size, unsigned int type, bool copyOnWrite) = 0;
    virtual ~IMappedFile() noexcept(false) {}
    virtual void unmap(const MappedView::Region& view) = 0;
    virtual void flush(const MappedView::Region& view) = 0;
    virtual void lock(const MappedView::Region& view) = 0;
    virtual void unlock(const MappedView::Region& view) = 0;
};

inline MappedView::Region::Region(IMappedFile* file, void* address, std::uint32_t size,
                                  std::uint64_t offset) noexcept
    : file(file), address(address), size(size), offset(offset)
{
}

inline MappedView::Region::~Region() noexcept(false)
{
    if (file)
        file->unmap(*this);
}

} // namespace Corvane
