// WideToUtf8Filter: encodes UTF-16 units into UTF-8 bytes, one unit at a time.
// A surrogate pair becomes one four-byte sequence; a lone surrogate its own three bytes.
#pragma once

#include <cstdint>

namespace Corvane
{

class WideToUtf8Filter
{
public:
    using InputType = wchar_t;
    using OutputType = unsigned char;

    // Raises WriteIteratorNoSpace (wchar_t) while bytes of the previous unit wait.
    // A high surrogate is held until the next unit shows whether a pair is complete.
    void input(wchar_t c);
    // Encodes a held high surrogate by itself.
    void flush();

    [[nodiscard]] bool hasOutput() const { return index != 8; }
    // A held high surrogate that flush turns into bytes.
    [[nodiscard]] bool canFlushOutput() const { return lead != 0; }
    [[nodiscard]] unsigned char peekOutput() const { return bytes[index]; }
    void popOutput() { ++index; }
    unsigned char takeOutput() { return bytes[index++]; }

private:
    void emit(uint32_t codePoint);

    unsigned char bytes[8] = {};
    int32_t index = 8; // next byte to hand out; 8 = empty
    uint16_t lead = 0; // held high surrogate
};

} // namespace Corvane
