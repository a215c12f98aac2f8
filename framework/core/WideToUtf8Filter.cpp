/*
 * Encodes each unit at once, except a high surrogate, which waits in lead until the next unit or
 * flush settles it. Waiting bytes sit right-aligned in the buffer, from index to its end, and must
 * all be taken before the next input.
 */
#include "framework/core/WideToUtf8Filter.h"

#include "framework/core/ThrowHelpers.h"
#include "framework/core/Utf8Encoder.h"

#include <cstring>

namespace Corvane
{

// Appends the bytes of one code point behind the bytes still waiting.
void WideToUtf8Filter::emit(uint32_t c)
{
    unsigned char enc[4];
    const int n = encodeUtf8(c, enc);
    int waiting = 8 - index;
    // D800 then 'A' makes two calls: ED A0 80 moves from 5..7 to 4..6, and 41 goes to 7. Such a
    // pair of calls needs at most 3 + 3 bytes, so 8 suffice.
    std::memmove(bytes + index - n, bytes + index, waiting);
    index -= n;
    std::memcpy(bytes + 8 - n, enc, n);
}

void WideToUtf8Filter::input(wchar_t unit)
{
    if (index != 8)
    {
        static const char fn[] = "Corvane::WideToUtf8Filter::input";
        throwWriteIteratorNoSpace(CORVANE_LOC(fn), typeid(wchar_t));
    }
    uint32_t c = static_cast<uint16_t>(unit);
    if (lead != 0)
    {
        uint32_t high = lead;
        if (isLowSurrogate(c))
        {
            lead = 0;
            emit(surrogatePairValue(high, c));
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
