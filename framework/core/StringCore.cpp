#include "framework/core/StringCore.h"

#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/WideToUtf8Filter.h"

#include <windows.h>

#include <cstring>

namespace Corvane {

namespace _intr {
void counterIncrementShared(volatile int32_t* word) {
    InterlockedIncrement(reinterpret_cast<volatile LONG*>(word));
}
bool counterDecrementShared(volatile int32_t* word) {
    return InterlockedDecrement(reinterpret_cast<volatile LONG*>(word)) == 0;
}
} // namespace _intr

static_assert(sizeof(StringCore<wchar_t>::Buffer) == 8 + 2 * sizeof(void*), "count, pad, owner, capacity, length");

template<class T>
typename StringCore<T>::Buffer* StringCore<T>::newBuffer(IRuntimeAlloc* alloc, size_t capacity) {
    IRuntimeAlloc* owner = nullptr;
    auto* b = static_cast<Buffer*>(chooseAlloc(alloc).alloc(Buffer::byteSize(static_cast<uint32_t>(capacity)), owner));
    b->count = static_cast<int32_t>(0x80000000u);
    b->alloc = owner;
    b->capacity = static_cast<uint32_t>(capacity);
    b->length = 0;
    return b;
}

template<class T>
void StringCore<T>::freeBuffer(Buffer* b) {
    b->alloc->dealloc(b, Buffer::byteSize(b->capacity));
}

template<class T>
StringCore<T>::StringCore(const T* text, size_t length, IRuntimeAlloc* alloc) {
    if (length == 0)
        return;
    Buffer* b = newBuffer(alloc, length + 1);
    std::memcpy(b->text(), text, length * sizeof(T));
    b->text()[length] = 0;
    b->length = static_cast<uint32_t>(length + 1);
    adopt(b);
}

template<class T>
const T* StringCore<T>::cStr() const {
    static const T empty[1] = {0};
    return buf && buf->length > 1 ? buf->text() : empty;
}

template<class T>
void StringCore<T>::detach() {
    if (!buf || buf->count == static_cast<int32_t>(0x80000001u) || buf->count == 1)
        return;
    Buffer* b = newBuffer(buf->alloc, buf->length);
    std::memcpy(b->text(), buf->text(), size_t(buf->length) * sizeof(T));
    b->length = buf->length;
    adopt(b);
}

template<class T>
typename StringCore<T>::WriteIterator StringCore<T>::allocWriter(size_t n, IRuntimeAlloc* alloc) {
    Buffer* b = newBuffer(alloc, n + 1);
    adopt(b);
    return WriteIterator(b);
}

template<class T>
StringCore<T>::WriteIterator::WriteIterator(Buffer* buffer) : next(this), buf(buffer) {
    addRef(buf);
}

template<class T>
StringCore<T>::WriteIterator::WriteIterator(const WriteIterator& other) : next(other.next), buf(other.buf) {
    const_cast<WriteIterator&>(other).next = this;
    addRef(buf);
}

template<class T>
StringCore<T>::WriteIterator::~WriteIterator() {
    if (next == this) {
        if (buf->length < buf->capacity)
            buf->text()[buf->length] = 0;
        ++buf->length;
    } else {
        WriteIterator* p = next;
        while (p->next != this)
            p = p->next;
        p->next = next;
    }
    releaseBuffer(buf);
}

template<class T>
bool StringCore<T>::WriteIterator::write(const T* units, size_t count) {
    size_t room = buf->capacity - 1 - buf->length;
    size_t n = count < room ? count : room;
    std::memcpy(buf->text() + buf->length, units, n * sizeof(T));
    buf->length += static_cast<uint32_t>(n);
    return n == count;
}

template<class T>
StringCore<T> StringCore<T>::encodeUtf8(IRuntimeAlloc* alloc, ConstStringT<wchar_t> text)
    requires(sizeof(T) == 1)
{
    const wchar_t* p = text.getData();
    size_t n = text.getLength();
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = static_cast<uint16_t>(p[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else {
            bytes += WideToUtf8Filter::encodedLength(c);
        }
    }
    StringCore result;
    WriteIterator w = result.allocWriter(bytes, alloc);
    char* out = result.buf->text();
    size_t pos = 0;
    WideToUtf8Filter f;
    for (size_t i = 0; i < n; ++i) {
        uint16_t c = static_cast<uint16_t>(p[i]);
        if (c < 0x80 && !f.canFlushOutput()) {
            out[pos++] = static_cast<char>(c);
            continue;
        }
        f.input(static_cast<wchar_t>(c));
        while (f.hasOutput())
            out[pos++] = static_cast<char>(f.takeOutput());
    }
    f.flush();
    while (f.hasOutput())
        out[pos++] = static_cast<char>(f.takeOutput());
    result.buf->length = static_cast<uint32_t>(pos);
    return result;
}

template<class T>
bool StringCore<T>::equalsNoCase(ConstStringT<char> text) const
    requires(sizeof(T) == 1)
{
    size_t n = getLength(), m = text.getLength();
    size_t common = n < m ? n : m;
    const char* a = getData();
    const char* b = text.getData();
    for (size_t i = 0; i < common; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return n == m;
}

template class StringCore<char>;
template class StringCore<wchar_t>;

} // namespace Corvane
