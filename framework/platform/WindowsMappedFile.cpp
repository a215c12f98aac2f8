/*
 * Maps a disk file through the Win32 mapping calls and hands out views of it. The constructor
 * opens the file and creates one mapping object over its whole length; both map overloads take
 * views from that object and record address, size and file offset in a Region. The system maps
 * only from multiples of the allocation granularity, so unmap, flush, lock and unlock work out the
 * start of the mapped block from the Region again.
 */
#include "framework/platform/WindowsMappedFile.h"

#include <windows.h>

#include "framework/core/ErrNoException.h"
#include "framework/core/InvalidParamException.h"
#include "framework/platform/FileMsgException.h"
#include "framework/platform/FileOpenError.h"
#include "framework/platform/SystemPath.h"

namespace Corvane
{

WindowsMappedFile::WindowsMappedFile(ConstStringT<wchar_t> name, unsigned int type)
{
    const String fileName(name);
    const bool readWrite = type == 2 || type == 3;
    // Write sharing is left out, so the open fails while another handle has write access, and
    // nobody can open the file for writing as long as this handle lives. OPEN_EXISTING means a
    // missing file is an error and is not created.
    m_file.reset(CreateFileW(systemPath(name).cStr(), readWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!m_file.isValid())
        throw FileOpenError(CORVANE_LOC("Corvane::WindowsMappedFile::WindowsMappedFile"), GetLastError(),
                            fileName);
    // The two zeros for the maximum size take the file's current length. A file of length zero
    // cannot be mapped and ends in the exception below.
    m_mapping.reset(
        CreateFileMappingW(m_file.get(), nullptr, readWrite ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr));
    if (!m_mapping.isValid())
        throw FileMsgException(CORVANE_LOC("Corvane::WindowsMappedFile::WindowsMappedFile"), GetLastError(),
                               fileName, String(L"Mapping failed"));
}

WindowsMappedFile::~WindowsMappedFile() noexcept(false) = default;

std::uint64_t WindowsMappedFile::granularity()
{
    static const std::uint64_t value = []
    {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<std::uint64_t>(info.dwAllocationGranularity);
    }();
    return value;
}

// Type 3 ignores copyOnWrite. The constructor opens the file read-only for an unknown type, but
// map then refuses that type here.
unsigned long WindowsMappedFile::viewAccess(unsigned int type, bool copyOnWrite)
{
    switch (type)
    {
    case 1:
        return copyOnWrite ? FILE_MAP_COPY : FILE_MAP_READ;
    case 2:
        return copyOnWrite ? FILE_MAP_COPY : FILE_MAP_WRITE;
    case 3:
        return FILE_MAP_ALL_ACCESS;
    default:
        throw InvalidParamException(CORVANE_LOC("Corvane::WindowsMappedFile::map"), 3, String(L""));
    }
}

MappedView WindowsMappedFile::map(unsigned int type, bool copyOnWrite)
{
    const DWORD access = viewAccess(type, copyOnWrite);
    void* address = MapViewOfFile(m_mapping.get(), access, 0, 0, 0);
    if (address == nullptr)
        throw ErrNoException(CORVANE_LOC("Corvane::WindowsMappedFile::map"), GetLastError());
    // The view spans the file, not the page-rounded region the system reports.
    LARGE_INTEGER fileSize{};
    GetFileSizeEx(m_file.get(), &fileSize);
    const std::uint64_t bytes = static_cast<std::uint64_t>(fileSize.QuadPart);
    // The Region holds a 32-bit size, so a 5 GiB file is mapped whole but reported as 4294967295
    // bytes. Offset 0 makes blockStart return the address unchanged.
    return MappedView(new MappedView::Region(
        this, address, static_cast<std::uint32_t>(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes), 0));
}

MappedView WindowsMappedFile::map(std::uint64_t offset, std::uint32_t size, unsigned int type,
                                  bool copyOnWrite)
{
    const DWORD access = viewAccess(type, copyOnWrite);
    // The start is rounded down to the granularity and the view is lengthened by the difference.
    // With a granularity of 65536, offset 70000 and size 100 give start 65536 and lead 4464; 4564
    // bytes are mapped and the caller gets base + 4464.
    const std::uint64_t start = offset - offset % granularity();
    const std::uint64_t lead = offset - start;
    char* base =
        static_cast<char*>(MapViewOfFile(m_mapping.get(), access, static_cast<DWORD>(start >> 32),
                                         static_cast<DWORD>(start), static_cast<SIZE_T>(size + lead)));
    if (base == nullptr)
        throw ErrNoException(CORVANE_LOC("Corvane::WindowsMappedFile::map"), GetLastError());
    return MappedView(new MappedView::Region(this, base + lead, size, offset));
}

namespace
{

// Reverses the shift made in map: for offset 70000 and granularity 65536 it steps back 4464 bytes
// from the caller's address. UnmapViewOfFile accepts only the exact address that MapViewOfFile
// returned.
char* blockStart(const MappedView::Region& view, std::uint64_t granularity)
{
    return static_cast<char*>(view.address) - view.offset % granularity;
}

} // namespace

void WindowsMappedFile::unmap(const MappedView::Region& view)
{
    UnmapViewOfFile(blockStart(view, granularity()));
}

void WindowsMappedFile::flush(const MappedView::Region& view)
{
    // Counting from the block start, the length must include the lead, or the range would end that
    // many bytes before the view does. lock and unlock use the same sum, so they cover the same
    // pages.
    if (!FlushViewOfFile(blockStart(view, granularity()), view.size + view.offset % granularity()))
        throw ErrNoException(CORVANE_LOC("Corvane::WindowsMappedFile::flush"), GetLastError());
}

void WindowsMappedFile::lock(const MappedView::Region& view)
{
    if (!VirtualLock(blockStart(view, granularity()), view.size + view.offset % granularity()))
        throw ErrNoException(CORVANE_LOC("Corvane::WindowsMappedFile::lock"), GetLastError());
}

void WindowsMappedFile::unlock(const MappedView::Region& view)
{
    if (!VirtualUnlock(blockStart(view, granularity()), view.size + view.offset % granularity()))
        throw ErrNoException(CORVANE_LOC("Corvane::WindowsMappedFile::unlock"), GetLastError());
}

} // namespace Corvane
