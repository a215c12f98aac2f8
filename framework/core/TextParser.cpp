#include "framework/core/TextParser.h"

namespace Corvane::_intr
{

void appendWideAsUtf8(AutoArrayT<char, SmallAlloc<256>>& out, const wchar_t* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
    {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length)
        {
            uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000)
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80)
        {
            out.add(static_cast<char>(c));
        }
        else if (c < 0x800)
        {
            out.add(static_cast<char>(0xC0 | (c >> 6)));
            out.add(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.add(static_cast<char>(0xE0 | (c >> 12)));
            out.add(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.add(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.add(static_cast<char>(0xF0 | (c >> 18)));
            out.add(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.add(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.add(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

} // namespace Corvane::_intr
