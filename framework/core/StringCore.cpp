#include "framework/core/StringCore.h"

#include "framework/core/AsciiCase.h"
#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/ThrowHelpers.h"
#include "framework/core/WideToUtf8Filter.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace Corvane
{

namespace _intr
{
void counterIncrementShared(int32_t* word)
{
    std::atomic_ref<int32_t>(*word).fetch_add(1, std::memory_order_relaxed);
}
bool counterDecrementShared(int32_t* word)
{
    return std::atomic_ref<int32_t>(*word).fetch_sub(1, std::memory_order_acq_rel) == 1;
}
} // namespace _intr

static_assert(sizeof(StringCore<wchar_t>::Buffer) == 8 + 2 * sizeof(void*),
              "count, pad, owner, capacity, length");

template <class T>
typename StringCore<T>::Buffer* StringCore<T>::newBuffer(IRuntimeAlloc* alloc, size_t capacity)
{
    if (capacity > UINT32_MAX)
    { // the header counts in 32 bits
        static const char fn[] = "Corvane::StringCore::allocWriter";
        throwOutOfMemoryException(CodeLocation{fn, __LINE__, fn}, SIZE_MAX);
    }
    IRuntimeAlloc* owner = nullptr;
    auto* b = static_cast<Buffer*>(
        chooseAlloc(alloc).alloc(Buffer::byteSize(static_cast<uint32_t>(capacity)), owner));
    b->count = static_cast<int32_t>(0x80000000u);
    b->alloc = owner;
    b->capacity = static_cast<uint32_t>(capacity);
    b->length = 0;
    return b;
}

template <class T> void StringCore<T>::freeBuffer(Buffer* b)
{
    b->alloc->dealloc(b, Buffer::byteSize(b->capacity));
}

template <class T> StringCore<T>::StringCore(const T* text, size_t length, IRuntimeAlloc* alloc)
{
    if (length == 0)
        return;
    Buffer* b = newBuffer(alloc, length + 1);
    std::memcpy(b->text(), text, length * sizeof(T));
    b->text()[length] = 0;
    b->length = static_cast<uint32_t>(length + 1);
    adopt(b);
}

template <class T> const T* StringCore<T>::cStr() const
{
    static const T empty[1] = {0};
    return buf && buf->length > 1 ? buf->text() : empty;
}

template <class T> void StringCore<T>::detach()
{
    if (!buf || buf->count == static_cast<int32_t>(0x80000001u) || buf->count == 1)
        return;
    Buffer* b = newBuffer(buf->alloc, buf->length);
    std::memcpy(b->text(), buf->text(), size_t(buf->length) * sizeof(T));
    b->length = buf->length;
    adopt(b);
}

template <class T>
typename StringCore<T>::WriteIterator StringCore<T>::allocWriter(size_t n, IRuntimeAlloc* alloc)
{
    Buffer* b = newBuffer(alloc, n + 1);
    adopt(b);
    return WriteIterator(b);
}

template <class T> StringCore<T>::WriteIterator::WriteIterator(Buffer* buffer) : next(this), buf(buffer)
{
    addRef(buf);
}

template <class T>
StringCore<T>::WriteIterator::WriteIterator(const WriteIterator& other) : next(other.next), buf(other.buf)
{
    const_cast<WriteIterator&>(other).next = this;
    addRef(buf);
}

template <class T> StringCore<T>::WriteIterator::~WriteIterator()
{
    if (next == this)
    {
        if (buf->length < buf->capacity)
            buf->text()[buf->length] = 0;
        ++buf->length;
    }
    else
    {
        WriteIterator* p = next;
        while (p->next != this)
            p = p->next;
        p->next = next;
    }
    releaseBuffer(buf);
}

template <class T> bool StringCore<T>::WriteIterator::write(const T* units, size_t count)
{
    size_t room = buf->capacity - 1 - buf->length;
    size_t n = count < room ? count : room;
    if (n == 0)
        return count == 0; // an empty text may come without units (null)
    std::memcpy(buf->text() + buf->length, units, n * sizeof(T));
    buf->length += static_cast<uint32_t>(n);
    return n == count;
}

namespace
{

inline bool isHigh(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLow(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-8 form of wide text: a valid surrogate pair is one four-byte sequence, every other unit is
// encoded by itself (a lone surrogate as three bytes), as WideToUtf8Filter does.
template <bool Write> size_t encodeUtf8Units(const wchar_t* p, size_t n, unsigned char* out)
{
    size_t pos = 0;
    size_t i = 0;
    while (i < n)
    {
        uint32_t c = static_cast<uint16_t>(p[i]);
        if (c < 0x80)
        {
            while (n - i >= 4)
            {
                uint64_t word;
                std::memcpy(&word, p + i, 8);
                if (word & 0xFF80FF80FF80FF80ull)
                    break;
                if constexpr (Write)
                    for (int k = 0; k < 4; ++k)
                        out[pos + k] = static_cast<unsigned char>(p[i + k]);
                pos += 4;
                i += 4;
            }
            while (i < n && static_cast<uint16_t>(p[i]) < 0x80)
            {
                if constexpr (Write)
                    out[pos] = static_cast<unsigned char>(p[i]);
                ++pos;
                ++i;
            }
            continue;
        }
        if (c < 0x800)
        {
            if constexpr (Write)
            {
                out[pos] = static_cast<unsigned char>(0xC0 | (c >> 6));
                out[pos + 1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            }
            pos += 2;
            ++i;
            continue;
        }
        if (isHigh(c) && i + 1 < n && isLow(static_cast<uint16_t>(p[i + 1])))
        {
            uint32_t v = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(p[i + 1]) - 0xDC00u);
            if constexpr (Write)
            {
                out[pos] = static_cast<unsigned char>(0xF0 | (v >> 18));
                out[pos + 1] = static_cast<unsigned char>(0x80 | ((v >> 12) & 0x3F));
                out[pos + 2] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
                out[pos + 3] = static_cast<unsigned char>(0x80 | (v & 0x3F));
            }
            pos += 4;
            i += 2;
            continue;
        }
        if constexpr (Write)
        {
            out[pos] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[pos + 1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[pos + 2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
        pos += 3;
        ++i;
    }
    return pos;
}

} // namespace

template <class T>
StringCore<T> StringCore<T>::encodeUtf8(IRuntimeAlloc* alloc,
                                        ConstStringT<wchar_t> text) requires(sizeof(T) == 1)
{
    size_t bytes = encodeUtf8Units<false>(text.getData(), text.getLength(), nullptr);
    StringCore result;
    WriteIterator w = result.allocWriter(bytes, alloc);
    result.buf->length = static_cast<uint32_t>(encodeUtf8Units<true>(
        text.getData(), text.getLength(), reinterpret_cast<unsigned char*>(result.buf->text())));
    return result;
}

template <class T> bool StringCore<T>::equalsNoCase(ConstStringT<char> text) const requires(sizeof(T) == 1)
{
    if constexpr (sizeof(T) == 1) // clang also compiles the body for the wchar_t instantiation
        return equalsAsciiNoCase(getConstStr(), text);
    else
        return false;
}

template class StringCore<char>;
template class StringCore<wchar_t>;

} // namespace Corvane
