#include "framework/core/String.h"

#include "framework/core/StringRange.h"
#include "framework/core/Utf8ToWideFilter.h"

#include <cstring>

namespace Corvane {

namespace {

// Strict decoding pass; with out == null it only counts the units.
size_t decodeUtf8(const char* text, size_t length, wchar_t* out) {
    Utf8ToWideFilter filter;
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 && filter.isIdle()) {
            if (out) out[count] = static_cast<wchar_t>(b);
            ++count;
            continue;
        }
        filter.input(b);
        while (filter.hasOutput()) {
            wchar_t c = filter.takeOutput();
            if (out) out[count] = c;
            ++count;
        }
    }
    filter.flush();
    return count;
}

} // namespace

namespace _intr {
ConstStringT<wchar_t> concatPart(const StringRange<wchar_t>& r) { return r.getConstStr(); }
}

String::String(IRuntimeAlloc* alloc, const wchar_t* text) : String(alloc, text, ConstStringT<wchar_t>(text).getLength()) {}

String::String(IRuntimeAlloc* alloc, const wchar_t* text, size_t length) {
    WriteIterator w = allocWriter(length, alloc);
    if (length)
        w.write(text, length);
}

String::String(IRuntimeAlloc* alloc, const char* utf8) : String(alloc, utf8, ConstStringT<char>(utf8).getLength()) {}

String::String(IRuntimeAlloc* alloc, const char* utf8, size_t length) {
    size_t units = decodeUtf8(utf8, length, nullptr);
    WriteIterator w = allocWriter(units, alloc);
    buf->length = static_cast<uint32_t>(decodeUtf8(utf8, length, buf->text()));
}

String String::duplicate() const {
    return String(static_cast<IRuntimeAlloc*>(nullptr), getData(), getLength());
}

StringCore<char> String::getUtf8() const {
    return StringCore<char>::encodeUtf8(buf ? buf->alloc : nullptr, getConstStr());
}

ptrdiff_t String::findLast(wchar_t unit) const {
    const wchar_t* p = getData();
    for (size_t i = getLength(); i-- > 0;)
        if (p[i] == unit) return static_cast<ptrdiff_t>(i);
    return -1;
}

} // namespace Corvane
