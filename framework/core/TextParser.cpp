/*
 * Appends wide text to a narrow array as UTF-8 in two passes: the first only counts the bytes, so
 * the array grows once.
 */
#include "framework/core/TextParser.h"

#include "framework/core/Utf8Encoder.h"

namespace Corvane::_intr
{

void appendWideAsUtf8(AutoArrayT<char, SmallAlloc<256>>& out, const wchar_t* text, std::size_t length)
{
    const std::size_t start = out.getCount();
    out.resize(start + encodeUtf8Units<false>(text, length, nullptr), '\0');
    encodeUtf8Units<true>(text, length, reinterpret_cast<unsigned char*>(out.getData() + start));
}

} // namespace Corvane::_intr
