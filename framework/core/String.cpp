/*
 * Builds wide strings in a buffer of their final size and converts them from and to UTF-8. UTF-8
 * input runs twice through the same decoder: the first pass counts the units and raises on bad
 * input before the buffer is allocated, the second writes the units. Text given without a length
 * is measured through ConstStringT first.
 */
#include "framework/core/String.h"

#include "framework/core/StringRange.h"
#include "framework/core/Utf16Surrogates.h"
#include "framework/core/Utf8ToWideFilter.h"

#include <cstring>

namespace Corvane
{

namespace
{

inline bool isCont(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Strict decoding; with Write false it only counts the units. Well-formed sequences take the fast
// path; anything else goes through the filter, which raises for what strict decoding rejects.
template <bool Write> size_t decodeUtf8(const char* text, size_t length, wchar_t* out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    size_t count = 0;
    while (p < end)
    {
        unsigned char b = *p;
        if (b < 0x80)
        {
            while (end - p >= 8)
            {
                // A set top bit in any of the eight bytes means non-ASCII and ends the block loop;
                // memcpy makes the read valid at any alignment.
                uint64_t word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ull)
                    break;
                if constexpr (Write)
                    for (int k = 0; k < 8; ++k)
                        out[count + k] = static_cast<wchar_t>(p[k]);
                count += 8;
                p += 8;
            }
            while (p < end && *p < 0x80)
            {
                if constexpr (Write)
                    out[count] = static_cast<wchar_t>(*p);
                ++count;
                ++p;
            }
            continue;
        }
        size_t left = static_cast<size_t>(end - p);
        // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms. C3
        // A9 gives (3 << 6) | 0x29 = 0xE9.
        if (b >= 0xC2 && b <= 0xDF && left >= 2 && isCont(p[1]))
        {
            if constexpr (Write)
                out[count] = static_cast<wchar_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
            ++count;
            p += 2;
            continue;
        }
        // After E0, a second byte below 0xA0 would encode a value under 0x800, which is overlong.
        if (b >= 0xE0 && b <= 0xEF && left >= 3 && isCont(p[1]) && isCont(p[2]) &&
            (b != 0xE0 || p[1] >= 0xA0))
        {
            if constexpr (Write)
                out[count] = static_cast<wchar_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            ++count;
            p += 3;
            continue;
        }
        // F0 needs a second byte of at least 0x90 to reach 0x10000, and F4 one of at most 0x8F to
        // stay within 0x10FFFF. F0 9F 98 80 is 0x1F600 and becomes the two units D83D DE00.
        if (b >= 0xF0 && b <= 0xF4 && left >= 4 && isCont(p[1]) && isCont(p[2]) && isCont(p[3]) &&
            (b != 0xF0 || p[1] >= 0x90) && (b != 0xF4 || p[1] <= 0x8F))
        {
            if constexpr (Write)
            {
                const uint32_t v =
                    ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
                out[count] = static_cast<wchar_t>(highSurrogateOf(v));
                out[count + 1] = static_cast<wchar_t>(lowSurrogateOf(v));
            }
            count += 2;
            p += 4;
            continue;
        }
        // The filter is fed until it is idle again, so the fast path resumes on a sequence
        // boundary. The loop also ends when the input runs out in mid-sequence, which is left to
        // flush().
        Utf8ToWideFilter filter;
        do
        {
            filter.input(*p++);
            while (filter.hasOutput())
            {
                wchar_t c = filter.takeOutput();
                if constexpr (Write)
                    out[count] = c;
                ++count;
            }
        } while (!filter.isIdle() && p < end);
        filter.flush();
    }
    return count;
}

} // namespace

namespace _intr
{
ConstStringT<wchar_t> concatPart(const StringRange<wchar_t>& r)
{
    return r.getConstStr();
}
} // namespace _intr

String::String(IRuntimeAlloc* alloc, const wchar_t* text)
    : String(alloc, text, ConstStringT<wchar_t>(text).getLength())
{
}

String::String(IRuntimeAlloc* alloc, const wchar_t* text, size_t length)
{
    WriteIterator w = allocWriter(length, alloc);
    // With length 0 the text pointer is not read, so it may be null.
    if (length)
        w.write(text, length);
}

String::String(IRuntimeAlloc* alloc, const char* utf8)
    : String(alloc, utf8, ConstStringT<char>(utf8).getLength())
{
}

String::String(IRuntimeAlloc* alloc, const char* utf8, size_t length)
{
    size_t units = decodeUtf8<false>(utf8, length, nullptr);
    WriteIterator w = allocWriter(units, alloc);
    // The units go straight into the buffer, not through the iterator, so the length is stored
    // here by hand.
    buf->length = static_cast<uint32_t>(decodeUtf8<true>(utf8, length, buf->text()));
}

String String::duplicate() const
{
    return String(static_cast<IRuntimeAlloc*>(nullptr), getData(), getLength());
}

StringCore<char> String::getUtf8() const
{
    return StringCore<char>::encodeUtf8(buf ? buf->alloc : nullptr, getConstStr());
}

ptrdiff_t String::findLast(wchar_t unit) const
{
    const wchar_t* p = getData();
    // The test comes before the decrement, so index 0 is still visited and an empty string skips
    // the loop without the unsigned index being used.
    for (size_t i = getLength(); i-- > 0;)
        if (p[i] == unit)
            return static_cast<ptrdiff_t>(i);
    return -1;
}

} // namespace Corvane
