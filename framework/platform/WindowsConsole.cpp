/*
 * Moves bytes through one Windows handle, which may be a console or a redirected file or pipe.
 * Input comes through systemRead, and what peek fetched stays in m_peek until read removes it.
 * Output is classified once by isScreen, then written unchanged or converted by writeScreen, which
 * carries a split character over to the next call. Each public transfer calls prepareHandle before
 * it touches the handle.
 */
#include "framework/platform/WindowsConsole.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/core/Utf16Surrogates.h"
#include "framework/platform/FileIOError.h"

namespace Corvane
{

std::size_t WindowsConsole::systemRead(void* buffer, std::size_t size, const char* site)
{
    // ReadFile takes a 32-bit count, so larger requests are capped first: the bare cast would turn
    // 0x100000000 into 0.
    DWORD got = 0;
    if (!ReadFile(m_handle.get(), buffer, static_cast<DWORD>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), &got,
                  nullptr))
    {
        const DWORD error = GetLastError();
        // A redirected standard input ends like a file or a pipe.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
            return 0;
        throw FileIOError(CORVANE_LOC(site), error, m_name);
    }
    return got;
}

std::size_t WindowsConsole::read(void* buffer, std::size_t size)
{
    prepareHandle();
    if (m_held != 0)
    {
        const std::size_t n = size < m_held ? size : m_held;
        std::memcpy(buffer, m_peek, n);
        // The rest moves to the front because peek appends at m_peek + m_held. With 10 bytes held
        // and 4 asked for, 6 move down and m_held becomes 6.
        std::memmove(m_peek, m_peek + n, m_held - n);
        m_held -= static_cast<std::uint32_t>(n);
        return n;
    }
    if (size == 0)
        return 0;
    return systemRead(buffer, size, "Corvane::WindowsConsole::read");
}

namespace
{

// Characters handed to the console in one call.
constexpr std::size_t screenChunk = 8192;

// How many bytes at the end of the text begin a UTF-8 sequence that is not complete yet (0 to 3).
std::size_t incompleteTail(const unsigned char* text, std::size_t size)
{
    // Steps back over continuation bytes to the lead byte and compares the length it announces
    // with the bytes present. A text ending in E2 82 stops at back 2 with length 3 and gives 2; E2
    // 82 AC gives 0.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back)
    {
        const unsigned char c = text[size - back];
        if ((c & 0xC0) == 0x80)
            continue;
        const std::size_t length = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

bool WindowsConsole::isScreen()
{
    if (m_target == Target::unknown)
    {
        DWORD mode = 0;
        // GetConsoleMode fails on a handle that is not a console, which selects the byte path.
        m_target = GetConsoleMode(m_handle.get(), &mode) ? Target::screen : Target::bytes;
    }
    return m_target == Target::screen;
}

void WindowsConsole::writeScreen(const unsigned char* bytes, std::size_t size)
{
    std::vector<unsigned char> text(m_pending, m_pending + m_pendingCount);
    text.insert(text.end(), bytes, bytes + size);
    const std::size_t tail = incompleteTail(text.data(), text.size());
    const std::size_t complete = text.size() - tail;
    // The old pending bytes are already in text, so they can be overwritten here.
    std::memcpy(m_pending, text.data() + complete, tail);
    m_pendingCount = static_cast<std::uint8_t>(tail);
    if (complete == 0)
        return;
    // Invalid sequences become U+FFFD.
    const int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(text.data()),
                                          static_cast<int>(complete), nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(count));
    MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(text.data()), static_cast<int>(complete),
                        wide.data(), count);
    for (std::size_t done = 0; done < wide.size();)
    {
        // While more text follows, chunk is 8192, so giving up one unit below cannot make it 0.
        std::size_t chunk = wide.size() - done < screenChunk ? wide.size() - done : screenChunk;
        // A surrogate pair stays in one call.
        if (done + chunk < wide.size() && isHighSurrogate(wide[done + chunk - 1]))
            --chunk;
        DWORD put = 0;
        // A call that writes nothing counts as a failure; otherwise this loop would not end.
        if (!WriteConsoleW(m_handle.get(), wide.data() + done, static_cast<DWORD>(chunk), &put, nullptr) ||
            put == 0)
            throw FileIOError(CORVANE_LOC("Corvane::WindowsConsole::write"), GetLastError(), m_name);
        done += put;
    }
}

std::size_t WindowsConsole::write(const void* buffer, std::size_t size)
{
    prepareHandle();
    if (size > 0x7FFFFFFF)
        size = 0x7FFFFFFF;
    if (isScreen())
    {
        writeScreen(static_cast<const unsigned char*>(buffer), size);
        // Bytes held back in m_pending count as written, so the caller must not send them again.
        return size;
    }
    DWORD put = 0;
    if (!WriteFile(m_handle.get(), buffer, static_cast<DWORD>(size), &put, nullptr))
        throw FileIOError(CORVANE_LOC("Corvane::WindowsConsole::write"), GetLastError(), m_name);
    return put;
}

std::size_t WindowsConsole::peek(void* buffer, std::size_t size)
{
    prepareHandle();
    const std::size_t n = size < peekSize ? size : peekSize;
    // With 5 bytes held and 20 asked for, up to 15 are read in behind the 5.
    if (m_held < n)
        m_held += static_cast<std::uint32_t>(
            systemRead(m_peek + m_held, n - m_held, "Corvane::WindowsConsole::peek"));
    const std::size_t copied = n < m_held ? n : m_held;
    std::memcpy(buffer, m_peek, copied);
    return copied;
}

bool WindowsConsole::dataReady()
{
    prepareHandle();
    return m_held != 0 || WaitForSingleObject(m_handle.get(), 0) == WAIT_OBJECT_0;
}

} // namespace Corvane
