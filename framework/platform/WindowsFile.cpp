/*
 * Wraps the system's file calls for one disk file and turns their failures into FileIOError,
 * except that reading at the end of the data yields 0. The sequential calls work at the position
 * the system keeps in the handle, while the overloads with an offset name their own place. No
 * position or size is cached here, so canRead and size ask the system each time.
 */
#include "framework/platform/WindowsFile.h"

#include <windows.h>

#include "framework/platform/FileIOError.h"

namespace Corvane
{

namespace
{

// One system transfer takes at most this many bytes.
constexpr std::size_t maxTransfer = 0x7FFFFFFF;

DWORD clampSize(std::size_t size)
{
    // A size of 0x140000000 would be cast to 0x40000000; capped, it asks for 0x7FFFFFFF. Callers
    // must therefore expect a short count and go on from there.
    return static_cast<DWORD>(size > maxTransfer ? maxTransfer : size);
}

// End of file: Wine answers a read at the end with success and 0 bytes, some Windows paths with an error.
bool isEndOfData(DWORD error)
{
    return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
}

std::uint64_t position(HANDLE handle, const String& name)
{
    LARGE_INTEGER zero{}, pos{};
    // Moving by zero from the current position changes nothing and reports where it is.
    if (!SetFilePointerEx(handle, zero, &pos, FILE_CURRENT))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::canRead"), GetLastError(), name);
    return static_cast<std::uint64_t>(pos.QuadPart);
}

} // namespace

std::size_t WindowsFile::read(void* buffer, std::size_t size)
{
    DWORD got = 0;
    if (!ReadFile(m_handle.get(), buffer, clampSize(size), &got, nullptr))
    {
        // Saved at once, before another system call can replace it.
        const DWORD error = GetLastError();
        if (isEndOfData(error))
            return 0;
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::read"), error, m_name);
    }
    return got;
}

std::size_t WindowsFile::write(const void* buffer, std::size_t size)
{
    DWORD put = 0;
    if (!WriteFile(m_handle.get(), buffer, clampSize(size), &put, nullptr))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::write"), GetLastError(), m_name);
    return put;
}

std::size_t WindowsFile::peek(void* buffer, std::size_t size)
{
    DWORD got = 0;
    if (!ReadFile(m_handle.get(), buffer, clampSize(size), &got, nullptr))
    {
        const DWORD error = GetLastError();
        if (isEndOfData(error))
            return 0;
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::peek"), error, m_name);
    }
    LARGE_INTEGER back{};
    // Widened before the negation, as a negated DWORD would wrap to a large positive number. After
    // 30 bytes read from position 100 the move is -30, back to 100; when nothing was read there is
    // nothing to undo.
    back.QuadPart = -static_cast<LONGLONG>(got);
    if (got != 0 && !SetFilePointerEx(m_handle.get(), back, nullptr, FILE_CURRENT))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::peek"), GetLastError(), m_name);
    return got;
}

bool WindowsFile::canRead()
{
    if (!m_readable)
        return false;
    const std::uint64_t pos = position(m_handle.get(), m_name);
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(m_handle.get(), &fileSize))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::canRead"), GetLastError(), m_name);
    // At the end both values are equal, so the answer is false, as it is for an empty file.
    return pos < static_cast<std::uint64_t>(fileSize.QuadPart);
}

void WindowsFile::flush()
{
    // A handle without write access has nothing to flush (and the system refuses the call).
    if (m_writable && !FlushFileBuffers(m_handle.get()))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::flush"), GetLastError(), m_name);
}

std::size_t WindowsFile::read(void* buffer, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED at{};
    // The 64-bit offset is split into two halves: 0x100000005 gives Offset 5 and OffsetHigh 1. On
    // a handle opened for synchronous use the system also moves the file position past the bytes
    // read, so a later sequential call continues from there.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(m_handle.get(), buffer, clampSize(size), &got, &at))
    {
        const DWORD error = GetLastError();
        if (isEndOfData(error))
            return 0;
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::read"), error, m_name);
    }
    return got;
}

std::size_t WindowsFile::write(const void* buffer, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    // As with the sequential write, the count returned can be below size because of the cap.
    if (!WriteFile(m_handle.get(), buffer, clampSize(size), &put, &at))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::write"), GetLastError(), m_name);
    return put;
}

void WindowsFile::setSize(std::uint64_t newSize)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(newSize);
    // SetEndOfFile cuts or extends the file at the current position, so the move has to come
    // first. The position stays at the new end: after setSize(40) the next sequential write starts
    // at byte 40.
    if (!SetFilePointerEx(m_handle.get(), to, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle.get()))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::setSize"), GetLastError(), m_name);
}

std::uint64_t WindowsFile::size()
{
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(m_handle.get(), &fileSize))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFile::size"), GetLastError(), m_name);
    return static_cast<std::uint64_t>(fileSize.QuadPart);
}

} // namespace Corvane
