// StringCore<T>: reference-counted string handle, one pointer to a shared buffer {count, owner
// allocator, capacity, length, text}; null is the empty string. StringCore<char> is the narrow string.
// The buffer belongs to its holders together and goes back to its owner allocator with the last one.
#pragma once

#include "framework/core/ConstStringT.h"

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace Corvane
{

class IRuntimeAlloc;

namespace _intr
{
// Counter words with the conventions of RefCntObj: negative = single-thread, plain arithmetic.
void counterIncrementShared(int32_t* word);
bool counterDecrementShared(int32_t* word); // true when the last holder went
} // namespace _intr

template <class T> class StringCore
{
public:
    // Buffer header; the text follows it. Pointer-sized owner field, natural alignment.
    struct Buffer
    {
        int32_t count;        // 0x80000000: single-thread mode, no holders
        IRuntimeAlloc* alloc; // owner of the block
        uint32_t capacity;    // units of text, terminator included
        uint32_t length;      // units written, terminator included once closed

        T* text() { return reinterpret_cast<T*>(this + 1); }
        const T* text() const { return reinterpret_cast<const T*>(this + 1); }
        static size_t byteSize(uint32_t capacity) { return sizeof(Buffer) + size_t(capacity) * sizeof(T); }
    };

    // Fills a new buffer; copies of one writer form a ring and the last one to go closes the text.
    // Units beyond capacity - 1 are dropped without error (write returns false).
    class WriteIterator
    {
    public:
        explicit WriteIterator(Buffer* buffer);
        WriteIterator(const WriteIterator& other);
        WriteIterator& operator=(const WriteIterator&) = delete;
        ~WriteIterator();

        bool write(T unit)
        {
            if (buf->length + 1 >= buf->capacity)
                return false;
            buf->text()[buf->length++] = unit;
            return true;
        }
        // Writes up to count units; false when the buffer filled before all were written.
        bool write(const T* units, size_t count);
        [[nodiscard]] bool canAccept() const { return buf->length + 1 < buf->capacity; }
        [[nodiscard]] bool hasItems() const { return canAccept(); }
        void flush() {}
        [[nodiscard]] size_t getRemain() const { return buf->capacity - 1 - buf->length; }

    private:
        WriteIterator* next;
        Buffer* buf;
    };

    StringCore() = default;
    StringCore(const StringCore& other) : buf(other.buf) { addRef(buf); }
    StringCore(StringCore&& other) noexcept : buf(other.buf) { other.buf = nullptr; }
    // Takes the new buffer first, so assigning a string to itself is safe.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    StringCore& operator=(const StringCore& other)
    {
        addRef(other.buf);
        Buffer* old = buf;
        buf = other.buf;
        releaseBuffer(old);
        return *this;
    }
    StringCore& operator=(StringCore&& other) noexcept
    {
        if (this != &other)
        {
            Buffer* old = buf;
            buf = other.buf;
            other.buf = nullptr;
            releaseBuffer(old);
        }
        return *this;
    }
    ~StringCore() { releaseBuffer(buf); }

    // Narrow string from bytes (no conversion); an empty array gives no buffer.
    StringCore(const T* text, size_t length, IRuntimeAlloc* alloc = nullptr);
    // From the items of an array (AutoArrayT: getData() and getCount()).
    template <class Array>
    requires requires(const Array& a)
    {
        {
            a.getData()
            } -> std::convertible_to<const T*>;
        {
            a.getCount()
            } -> std::convertible_to<size_t>;
    }
    StringCore(const Array& a, IRuntimeAlloc* alloc) : StringCore(a.getData(), a.getCount(), alloc) {}

    // One holder fewer; the last one returns the block to its owner. The string becomes null.
    void release()
    {
        Buffer* old = buf;
        buf = nullptr;
        releaseBuffer(old);
    }
    // Copy-on-write: a private buffer (same allocator, capacity = length) when the buffer is shared.
    void detach();
    // A new buffer of n + 1 units taken by this string; the writer fills it.
    WriteIterator allocWriter(size_t n, IRuntimeAlloc* alloc = nullptr);

    [[nodiscard]] size_t getLength() const { return buf ? buf->length - 1 : 0; }
    [[nodiscard]] bool isEmpty() const { return getLength() == 0; }
    // Text pointer; null for a null string.
    [[nodiscard]] const T* getData() const { return buf ? buf->text() : nullptr; }
    // Zero-terminated text; a static empty text for a null or empty string.
    [[nodiscard]] const T* cStr() const;
    [[nodiscard]] ConstStringT<T> getConstStr() const { return ConstStringT<T>(getData(), getLength()); }
    operator ConstStringT<T>() const { return getConstStr(); }
    const T& operator[](size_t i) const { return buf->text()[i]; }
    [[nodiscard]] Buffer* getBuffer() const { return buf; }

    // Narrow only: UTF-8 form of a wide text, one buffer of the exact size from alloc.
    static StringCore encodeUtf8(IRuntimeAlloc* alloc, ConstStringT<wchar_t> text) requires(sizeof(T) == 1);
    // Narrow only: equal without regard to the case of A-Z; the lengths must match.
    [[nodiscard]] bool equalsNoCase(ConstStringT<char> text) const requires(sizeof(T) == 1);

protected:
    static void addRef(Buffer* b)
    {
        if (!b)
            return;
        if (b->count < 0)
            ++b->count;
        else
            _intr::counterIncrementShared(&b->count);
    }
    static void releaseBuffer(Buffer* b)
    {
        if (!b)
            return;
        bool last;
        if (b->count < 0)
        {
            --b->count;
            last = static_cast<uint32_t>(b->count) <= 0x80000000u;
        }
        else
        {
            last = _intr::counterDecrementShared(&b->count);
        }
        if (last)
            freeBuffer(b);
    }
    static Buffer* newBuffer(IRuntimeAlloc* alloc, size_t capacity);
    static void freeBuffer(Buffer* b);
    // Takes a new buffer as its only holder (count 0x80000001).
    void adopt(Buffer* b)
    {
        ++b->count;
        Buffer* old = buf;
        buf = b;
        releaseBuffer(old);
    }

    Buffer* buf = nullptr;
};

extern template class StringCore<char>;
extern template class StringCore<wchar_t>;

} // namespace Corvane
