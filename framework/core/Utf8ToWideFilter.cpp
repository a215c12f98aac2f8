/*
 * Runs a small state machine over the bytes: a lead byte sets how many continuation bytes are
 * pending and leaves its payload bits in value, and each later byte shifts in six more. When
 * pending reaches 0 a unit waits, and the caller must take it before the next input. The checks
 * come before any change of state, so a refused byte leaves the filter as it was. At the end of
 * the text, flush reports a sequence still under way.
 */
#include "framework/core/Utf8ToWideFilter.h"

#include "framework/core/InvalidUTF8Character.h"
#include "framework/core/Utf16Surrogates.h"

namespace Corvane
{

void Utf8ToWideFilter::raise(unsigned char b, int line)
{
    static const char fn[] = "Corvane::Utf8ToWideFilter::input";
    throw InvalidUTF8Character(CodeLocation{fn, line, fn}, b);
}

// Strict mode refuses overlong three- and four-byte forms and values beyond U+10FFFF at the first
// continuation byte, so the error names that byte.
bool Utf8ToWideFilter::strictRejectsContinuation(unsigned char b) const
{
    // Only the first continuation byte is tested, while value still holds nothing but the lead's
    // payload: 0 for E0 and F0, 4 for F4.
    if (lenient || pending != seqLength - 1)
        return false;
    if (seqLength == 3 && value == 0)
        return b < 0xA0; // E0 80..9F: overlong
    if (seqLength == 4 && value == 0)
        return b < 0x90; // F0 80..8F: overlong
    if (seqLength == 4 && value == 4)
        return b > 0x8F; // F4 90..BF: above U+10FFFF
    return false;
}

void Utf8ToWideFilter::input(unsigned char b)
{
    if (pending == 0)
        raise(b, __LINE__);
    if (pending < 0)
    {
        if (b < 0x80)
        {
            value = b;
            pending = 0;
        }
        else if (b < 0xC0)
        {
            if (!lenient)
                raise(b, __LINE__);
            value = b;
            pending = 0;
        }
        else if (b < 0xE0)
        {
            if (!lenient && b < 0xC2)
                raise(b, __LINE__); // C0, C1: always overlong
            value = b & 0x1F;
            pending = 1;
        }
        else if (b < 0xF0)
        {
            value = b & 0x0F;
            pending = 2;
        }
        else if (b < 0xF8)
        {
            if (!lenient && b > 0xF4)
                raise(b, __LINE__);
            value = b & 0x07;
            pending = 3;
        }
        else if (!lenient)
        {
            raise(b, __LINE__); // F8..FF: never valid
        }
        else if (b < 0xFC)
        {
            value = b & 0x03;
            pending = 4;
        }
        else if (b < 0xFE)
        {
            value = b & 0x01;
            pending = 5;
        }
        else if (b == 0xFE)
        {
            value = 0;
            pending = 6;
        }
        else
        {
            return; // 0xFF is dropped
        }
        seqLength = static_cast<uint8_t>(pending + 1);
        return;
    }
    if (b < 0x80 || b > 0xBF)
    {
        if (!lenient)
            raise(b, __LINE__);
        // The byte becomes a unit even if it could lead a new sequence: C3 C3 A9 gives the units
        // 00C3 and 00A9.
        value = b; // the unfinished sequence is dropped
        pending = 0;
        return;
    }
    if (strictRejectsContinuation(b))
        raise(b, __LINE__);
    value = (value << 6) | (b & 0x3F);
    // F0 9F 98 80 gives 1F600, split into D83D in value and DE00 in trail; popOutput then moves
    // trail up, with pending still 0.
    if (--pending == 0 && seqLength == 4 && value > 0xFFFF && value <= 0x10FFFF)
    {
        trail = lowSurrogateOf(value);
        value = highSurrogateOf(value);
    }
}

void Utf8ToWideFilter::flush()
{
    // Applies in lenient mode too. The state is not reset, so a second flush raises again.
    if (pending > 0)
    {
        static const char fn[] = "Corvane::Utf8ToWideFilter::flush";
        throw InvalidUTF8Character(CORVANE_LOC(fn), 0);
    }
}

} // namespace Corvane
