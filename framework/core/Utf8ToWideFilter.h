// Utf8ToWideFilter: decodes UTF-8 bytes into UTF-16 units, one byte at a time.
// Strict mode raises InvalidUTF8Character; lenient mode turns a bad byte into a unit of its value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvane
{

class Utf8ToWideFilter
{
public:
    using InputType = unsigned char;
    using OutputType = wchar_t;

    explicit Utf8ToWideFilter(bool lenient = false) : lenient(lenient) {}

    // Feeds one byte. Raises InvalidUTF8Character (strict errors, or input while a
    // decoded unit still waits); the state is then the one before the byte.
    void input(unsigned char b);
    void input(char c) { input(static_cast<unsigned char>(c)); }
    // End of input: an unfinished sequence raises InvalidUTF8Character with byte 0.
    void flush();

    // A decoded unit waits to be taken.
    [[nodiscard]] bool hasOutput() const { return pending == 0; }
    // Nothing that flush could still turn into output.
    [[nodiscard]] bool canFlushOutput() const { return false; }
    [[nodiscard]] wchar_t peekOutput() const { return static_cast<wchar_t>(value & 0xFFFF); }
    void popOutput()
    {
        if (trail != 0)
        {
            value = trail;
            trail = 0;
        }
        else
        {
            pending = -1;
        }
    }
    wchar_t takeOutput()
    {
        wchar_t c = peekOutput();
        popOutput();
        return c;
    }
    [[nodiscard]] bool isIdle() const { return pending == -1; }

private:
    [[noreturn]] static void raise(unsigned char b, int line);
    bool strictRejectsContinuation(unsigned char b) const;

    uint32_t value = 0;
    int32_t pending = -1; // -1 idle, 0 unit waits, k > 0 continuation bytes expected
    bool lenient;
    uint8_t seqLength = 0; // length of the sequence under way
    uint16_t trail = 0;    // low surrogate that follows the waiting high surrogate
};

} // namespace Corvane

namespace Corvane
{

// Appends a UTF-8 text to a wide array (anything with add(wchar_t)), decoding leniently: a bad byte
// becomes a unit of its own value and 0xFF is dropped. A text that ends inside a sequence raises
// InvalidUTF8Character with byte 0 (the units before it stay appended).
template <class Array> void appendUtf8(Array& array, const char* text, size_t length)
{
    Utf8ToWideFilter filter(true);
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 && filter.isIdle())
        {
            array.add(static_cast<wchar_t>(b));
            continue;
        }
        filter.input(b);
        while (filter.hasOutput())
            array.add(filter.takeOutput());
    }
    filter.flush();
}

} // namespace Corvane
