#include "framework/platform/WindowsFileCommitOnClose.h"

#include <windows.h>

#include <exception>

#include "framework/core/ErrorMessageException.h"
#include "framework/platform/FileIOError.h"
#include "framework/platform/FileMsgException.h"
#include "framework/platform/SystemPath.h"

namespace Corvane
{

namespace
{

const wchar_t* const replaceFailed = L"Cannot create/overwrite file";

// The message names no file: its context says which one was to be replaced, and where the new content is.
[[noreturn]] void raiseReplaceFailed(const char* site, unsigned long error, const String& target,
                                     const String& temporary)
{
    FileMsgException failure(CORVANE_LOC(site), error, target, String(replaceFailed));
    failure.addContext(ErrorMessageException(
        CORVANE_LOC(site), String(L"Replacing '" + target + L"' with '" + temporary + L"'")));
    throw failure;
}

// How long a replacement refused with a sharing violation or access denied is tried again: a virus
// scanner, a backup or an indexer holds a file it reads for a moment.
constexpr ULONGLONG replaceRetryMs = 5000;
constexpr DWORD firstRetryDelayMs = 10;
constexpr DWORD longestRetryDelayMs = 250;

// Moves temporary onto target; 0 or the system error of the last attempt.
DWORD replaceFile(const String& temporary, const String& target)
{
    const ULONGLONG end = GetTickCount64() + replaceRetryMs;
    DWORD delay = firstRetryDelayMs;
    for (;;)
    {
        if (MoveFileExW(temporary.cStr(), target.cStr(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const DWORD error = GetLastError();
        const ULONGLONG now = GetTickCount64();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || now >= end)
            return error;
        Sleep(static_cast<DWORD>(end - now < delay ? end - now : delay));
        delay = delay * 2 < longestRetryDelayMs ? delay * 2 : longestRetryDelayMs;
    }
}

} // namespace

WindowsFileCommitOnClose::WindowsFileCommitOnClose(const RefCntPtr<ISeqFileHandle>& stream,
                                                   const String& target)
    : m_file(&stream->getIfc<WindowsFile>()), m_target(target), m_uncaughtAtOpen(std::uncaught_exceptions())
{
}

WindowsFileCommitOnClose::~WindowsFileCommitOnClose() noexcept(false)
{
    if (m_done)
        return;
    // Kept only when the file's own work ended cleanly: no write failed and no exception began unwinding
    // after it was opened (a save made inside a destructor during unwinding is kept).
    const bool keep = !m_failed && std::uncaught_exceptions() <= m_uncaughtAtOpen;
    if (!keep)
    {
        finish(false, nullptr);
        return;
    }
    try
    {
        finish(true, "Corvane::WindowsFileCommitOnClose::~WindowsFileCommitOnClose");
    }
    catch (...)
    {
        // Released while an older exception unwinds: raising here would end the program.
        if (std::uncaught_exceptions() == 0)
            throw;
    }
}

void WindowsFileCommitOnClose::commit()
{
    if (m_done)
        return;
    static const char* const site = "Corvane::WindowsFileCommitOnClose::commit";
    if (m_failed)
    {
        const String temporary = m_file->getName();
        finish(false, nullptr);
        raiseReplaceFailed(site, ERROR_WRITE_FAULT, m_target, temporary);
    }
    finish(true, site);
}

void WindowsFileCommitOnClose::finish(bool keep, const char* site)
{
    m_done = true;
    const String temporaryName = m_file->getName();
    const String temporary = systemPath(temporaryName.getConstStr());
    if (keep)
    {
        try
        {
            // The data is on the disk before the name points at it.
            m_file->flush();
        }
        catch (...)
        {
            m_file.release();
            DeleteFileW(temporary.cStr());
            throw;
        }
    }
    m_file.release();
    if (!keep)
    {
        DeleteFileW(temporary.cStr());
        return;
    }
    const DWORD error = replaceFile(temporary, systemPath(m_target.getConstStr()));
    if (error != 0)
        raiseReplaceFailed(site, error, m_target, temporaryName);
}

WindowsFile& WindowsFileCommitOnClose::file()
{
    if (m_file.isNull())
        throw FileIOError(CORVANE_LOC("Corvane::WindowsFileCommitOnClose::file"), ERROR_INVALID_HANDLE,
                          m_target);
    return *m_file;
}

std::size_t WindowsFileCommitOnClose::read(void* buffer, std::size_t size)
{
    return file().read(buffer, size);
}

std::size_t WindowsFileCommitOnClose::write(const void* buffer, std::size_t size)
{
    try
    {
        return file().write(buffer, size);
    }
    catch (...)
    {
        m_failed = true;
        throw;
    }
}

std::size_t WindowsFileCommitOnClose::peek(void* buffer, std::size_t size)
{
    return file().peek(buffer, size);
}

bool WindowsFileCommitOnClose::canRead()
{
    return !m_file.isNull() && m_file->canRead();
}

bool WindowsFileCommitOnClose::canWrite()
{
    return !m_file.isNull() && m_file->canWrite();
}

void WindowsFileCommitOnClose::flush()
{
    try
    {
        file().flush();
    }
    catch (...)
    {
        m_failed = true;
        throw;
    }
}

bool WindowsFileCommitOnClose::dataReady()
{
    return false;
}

std::size_t WindowsFileCommitOnClose::read(void* buffer, std::size_t size, std::uint64_t offset)
{
    return file().read(buffer, size, offset);
}

std::size_t WindowsFileCommitOnClose::write(const void* buffer, std::size_t size, std::uint64_t offset)
{
    try
    {
        return file().write(buffer, size, offset);
    }
    catch (...)
    {
        m_failed = true;
        throw;
    }
}

void WindowsFileCommitOnClose::setSize(std::uint64_t size)
{
    try
    {
        file().setSize(size);
    }
    catch (...)
    {
        m_failed = true;
        throw;
    }
}

std::uint64_t WindowsFileCommitOnClose::size()
{
    return file().size();
}

std::size_t WindowsFileCommitOnClose::getHandle(void* buffer, std::size_t size)
{
    return file().getHandle(buffer, size);
}

} // namespace Corvane
