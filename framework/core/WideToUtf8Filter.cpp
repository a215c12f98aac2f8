#include "framework/core/WideToUtf8Filter.h"

#include "framework/core/ThrowHelpers.h"

#include <cstring>

namespace Corvane
{

namespace
{
bool isHighSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
} // namespace

// Appends the bytes of one code point behind the bytes still waiting.
void WideToUtf8Filter::emit(uint32_t c)
{
    unsigned char enc[4];
    int n = encodedLength(c);
    for (int i = n - 1; i > 0; --i)
    {
        enc[i] = static_cast<unsigned char>((c & 0x3F) | 0x80);
        c >>= 6;
    }
    static const unsigned char leadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    enc[0] = static_cast<unsigned char>(c | leadMark[n]);
    int waiting = 8 - index;
    std::memmove(bytes + index - n, bytes + index, waiting);
    index -= n;
    std::memcpy(bytes + 8 - n, enc, n);
}

void WideToUtf8Filter::input(wchar_t unit)
{
    if (index != 8)
    {
        static const char fn[] = "Corvane::WideToUtf8Filter::input";
        throwWriteIteratorNoSpace(CodeLocation{fn, __LINE__, fn}, typeid(wchar_t));
    }
    uint32_t c = static_cast<uint16_t>(unit);
    if (lead != 0)
    {
        uint32_t high = lead;
        if (isLowSurrogate(c))
        {
            lead = 0;
            emit(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
            return;
        }
        lead = 0;
        emit(high);
    }
    if (isHighSurrogate(c))
        lead = static_cast<uint16_t>(c);
    else
        emit(c);
}

void WideToUtf8Filter::flush()
{
    if (lead != 0)
    {
        uint32_t high = lead;
        lead = 0;
        emit(high);
    }
}

} // namespace Corvane
