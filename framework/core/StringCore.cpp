/*
 * Implements the shared text buffer behind the string handle. A new block starts with no holder,
 * adopt() counts the string as its first, and the header remembers the allocator that must take
 * the block back. Text is either copied in whole or filled through a writer, whose last copy adds
 * the terminator and counts it in the length.
 */
#include "framework/core/StringCore.h"

#include "framework/core/AsciiCase.h"
#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/ThrowHelpers.h"
#include "framework/core/Utf8Encoder.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace Corvane
{

namespace _intr
{
void counterIncrementShared(int32_t* word)
{
    // Taking one more reference orders no other memory access, so relaxed is enough.
    std::atomic_ref<int32_t>(*word).fetch_add(1, std::memory_order_relaxed);
}
bool counterDecrementShared(int32_t* word)
{
    // fetch_sub gives the value before the subtraction, so 1 means no holder is left; acq_rel
    // makes the other holders' writes visible before the block is freed.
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
        throwOutOfMemoryException(CORVANE_LOC(fn), SIZE_MAX);
    }
    IRuntimeAlloc* owner = nullptr;
    auto* b = static_cast<Buffer*>(
        chooseAlloc(alloc).alloc(Buffer::byteSize(static_cast<uint32_t>(capacity)), owner));
    // The sign bit selects plain counting; adopt() raises this to 0x80000001, one holder.
    b->count = static_cast<int32_t>(0x80000000u);
    b->alloc = owner;
    b->capacity = static_cast<uint32_t>(capacity);
    b->length = 0;
    return b;
}

template <class T> void StringCore<T>::freeBuffer(Buffer* b)
{
    // The size is recomputed from capacity, so that field must keep its allocated value.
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
    // Null or a single holder, in either counting mode, needs no copy.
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
    // Links the copy in behind its source: A alone points to itself, and once B copies A the ring
    // runs A, B, A.
    const_cast<WriteIterator&>(other).next = this;
    addRef(buf);
}

template <class T> StringCore<T>::WriteIterator::~WriteIterator()
{
    // Alone in the ring: 3 units in a capacity of 4 get the zero at index 3, and length becomes 4.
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
    // One unit stays reserved for the terminator: capacity 5 with length 2 leaves room for 2, so a
    // count of 3 writes 2 and returns false.
    size_t room = buf->capacity - 1 - buf->length;
    size_t n = count < room ? count : room;
    if (n == 0)
        return count == 0; // an empty text may come without units (null)
    std::memcpy(buf->text() + buf->length, units, n * sizeof(T));
    buf->length += static_cast<uint32_t>(n);
    return n == count;
}

template <class T>
StringCore<T> StringCore<T>::encodeUtf8(IRuntimeAlloc* alloc,
                                        ConstStringT<wchar_t> text) requires(sizeof(T) == 1)
{
    size_t bytes = encodeUtf8Units<false>(text.getData(), text.getLength(), nullptr);
    StringCore result;
    WriteIterator w = result.allocWriter(bytes, alloc);
    // The first pass only measured. Length is set here without the terminator, which w adds when
    // it is destroyed.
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
