/*
 * Gives an overlapped pipe handle the behaviour of blocking calls. read and write start a transfer
 * on the object's one event, and postIO waits for it and turns the outcome into a count. peek and
 * canRead look at data without removing it and wait while there is none. When the other end has
 * gone, transfers and peeks give 0 instead of raising an error.
 */
#include "framework/platform/WindowsPipe.h"

#include <windows.h>

#include "framework/platform/FileIOError.h"
#include "framework/platform/FileOpenError.h"

namespace Corvane
{

namespace
{

// A larger request is cut to 2147483647 bytes, so callers must go by the returned count.
DWORD clampSize(std::size_t size)
{
    return static_cast<DWORD>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
}

// The other end has gone: the stream has ended.
bool isBroken(DWORD error)
{
    return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

} // namespace

WindowsPipe::WindowsPipe(void* handle, const String& name, bool writingEnd)
    : WindowsFileCommon(handle, name), m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_writingEnd(writingEnd)
{
    if (!m_event.isValid())
    {
        // The error is saved before any other call can change it. Without the release, unwinding
        // would close a handle the caller still owns.
        const DWORD error = GetLastError();
        static_cast<void>(m_handle.release()); // still the caller's, who closes it once
        throw FileOpenError(CORVANE_LOC("Corvane::WindowsPipe::WindowsPipe"), error, name);
    }
}

std::size_t WindowsPipe::read(void* buffer, std::size_t size)
{
    // A zero size never touches the pipe, so 0 means the end only when bytes were asked for.
    if (size == 0)
        return 0;
    ResetEvent(m_event.get());
    // The record lives in this stack frame, so the function must not return while the transfer is
    // pending; postIO waits for that.
    OVERLAPPED transfer{};
    transfer.hEvent = m_event.get();
    DWORD got = 0;
    const BOOL ok = ReadFile(m_handle.get(), buffer, clampSize(size), &got, &transfer);
    return postIO(ok != FALSE, &transfer, got);
}

std::size_t WindowsPipe::write(const void* buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    ResetEvent(m_event.get());
    OVERLAPPED transfer{};
    transfer.hEvent = m_event.get();
    DWORD put = 0;
    const BOOL ok = WriteFile(m_handle.get(), buffer, clampSize(size), &put, &transfer);
    return postIO(ok != FALSE, &transfer, put);
}

std::size_t WindowsPipe::postIO(bool ok, void* overlapped, unsigned long count)
{
    if (ok)
        return count;
    DWORD error = GetLastError();
    // A pending start is no failure. TRUE makes the next call block until the transfer ends, and
    // if that fails, its error replaces ERROR_IO_PENDING for the tests below.
    if (error == ERROR_IO_PENDING)
    {
        DWORD done = 0;
        if (GetOverlappedResult(m_handle.get(), static_cast<OVERLAPPED*>(overlapped), &done, TRUE))
            return done;
        error = GetLastError();
    }
    if (isBroken(error))
        return 0;
    throw FileIOError(CORVANE_LOC("Corvane::WindowsPipe::postIO"), error, m_name);
}

std::size_t WindowsPipe::peek(void* buffer, std::size_t size)
{
    for (;;)
    {
        DWORD got = 0;
        if (!PeekNamedPipe(m_handle.get(), buffer, clampSize(size), &got, nullptr, nullptr))
        {
            const DWORD error = GetLastError();
            if (isBroken(error))
                return 0;
            throw FileIOError(CORVANE_LOC("Corvane::WindowsPipe::peek"), error, m_name);
        }
        // PeekNamedPipe returns at once, data or not. With size 0 the count would stay 0, so that
        // case has to leave the loop here.
        if (got != 0 || size == 0)
            return got;
        // Nothing there yet: a read of no bytes waits for data or the end of the pipe.
        ResetEvent(m_event.get());
        OVERLAPPED transfer{};
        transfer.hEvent = m_event.get();
        DWORD none = 0;
        char unused;
        // Reading zero bytes takes nothing out of the pipe, so the next pass can still peek at
        // what arrived.
        const BOOL ok = ReadFile(m_handle.get(), &unused, 0, &none, &transfer);
        if (!ok)
        {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING)
            {
                if (!GetOverlappedResult(m_handle.get(), &transfer, &none, TRUE) && isBroken(GetLastError()))
                    return 0;
            }
            else if (isBroken(error))
            {
                return 0;
            }
            else
            {
                throw FileIOError(CORVANE_LOC("Corvane::WindowsPipe::peek"), error, m_name);
            }
        }
    }
}

bool WindowsPipe::canRead()
{
    // The writing end answers at once, while the reading end may block in peek until a byte or the
    // end arrives.
    if (m_writingEnd)
        return false;
    char byte;
    return peek(&byte, 1) == 1;
}

} // namespace Corvane
