// Stream over a console handle (reading or writing), with an 80-byte peek buffer that reads serve first.
// Owns the handle. Writes take UTF-8: a console screen gets them as UTF-16 text (its own code page left
// alone), anything else (a file, a pipe, a character device) gets the bytes.
#pragma once

#include <cstdint>

#include "framework/core/ISeqFileHandle.h"
#include "framework/platform/WindowsFileCommon.h"

namespace Corvane
{

class WindowsConsole : public ISeqFileHandle, public WindowsFileCommon
{
public:
    static constexpr std::size_t peekSize = 80;

    WindowsConsole(void* handle, const String& name, bool writing) noexcept
        : WindowsFileCommon(handle, name), m_writing(writing)
    {
    }

    std::size_t read(void* buffer, std::size_t size) override;
    std::size_t write(const void* buffer, std::size_t size) override;
    // At most 80 bytes; one system read tops the peek buffer up when it holds fewer than asked for.
    std::size_t peek(void* buffer, std::size_t size) override;
    bool canRead() override { return !m_writing; }
    bool canWrite() override { return m_writing; }
    void flush() override {}
    bool dataReady() override;

protected:
    // Makes sure a handle is held before a transfer; the standard console fetches its handle lazily.
    virtual void prepareHandle() {}

private:
    std::size_t systemRead(void* buffer, std::size_t size, const char* site);
    [[nodiscard]] bool isScreen();
    void writeScreen(const unsigned char* bytes, std::size_t size);

    unsigned char m_peek[peekSize];
    std::uint32_t m_held = 0;
    bool m_writing;
    // Whether the handle is a console screen: unknown until the first write.
    enum class Target : std::uint8_t
    {
        unknown,
        screen,
        bytes
    } m_target = Target::unknown;
    // The start of a UTF-8 sequence that the last write to a screen ended in the middle of.
    unsigned char m_pending[3];
    std::uint8_t m_pendingCount = 0;
};

} // namespace Corvane
