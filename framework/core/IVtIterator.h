// Abstract reading and writing iterators, for code that takes any iterator without being a template, and
// the adaptors that wrap a concrete iterator (held by reference: an adaptor must not outlive it).
#pragma once

#include <cstddef>

namespace Corvane
{

template <class T> class IVtIterator
{
public:
    virtual bool hasItems() = 0;
    virtual std::size_t getRemain() = 0;
    virtual const T& getNext() = 0;
    virtual const T& peek() = 0;
    virtual std::size_t blockRead(T* buffer, std::size_t count, bool exact) = 0;
    virtual bool equalTo(const IVtIterator& other) const = 0;
    virtual bool lessThan(const IVtIterator& other) const = 0;
    virtual void skip() = 0;

protected:
    ~IVtIterator() = default;
};

template <class T> class IVtWriteIterator
{
public:
    virtual void write(const T& item) = 0;
    virtual bool canAccept() = 0;
    virtual std::size_t blockWrite(const T* buffer, std::size_t count, bool exact) = 0;
    virtual void flush() = 0;
    // Appends one default item (the item type's zero value).
    virtual void write() = 0;
    virtual bool hasItems() = 0;
    virtual std::size_t getRemain() = 0;

protected:
    ~IVtWriteIterator() = default;
};

template <class IterRef> class VtIterator;

// Iter provides hasItems, getRemain, getNext, peek, skip, blockRead, equalTo(const Iter&), lessThan(const
// Iter&).
template <class Iter> class VtIterator<Iter&> : public IVtIterator<typename Iter::ItemType>
{
public:
    using T = typename Iter::ItemType;

    explicit VtIterator(Iter& iterator) noexcept : iter(iterator) {}

    bool hasItems() override { return iter.hasItems(); }
    std::size_t getRemain() override { return iter.getRemain(); }
    const T& getNext() override { return iter.getNext(); }
    const T& peek() override { return iter.peek(); }
    std::size_t blockRead(T* buffer, std::size_t count, bool exact) override
    {
        return iter.blockRead(buffer, count, exact);
    }
    // Iterators of another adaptor type never compare equal or less.
    bool equalTo(const IVtIterator<T>& other) const override
    {
        const VtIterator* o = dynamic_cast<const VtIterator*>(&other);
        return o != nullptr && iter.equalTo(o->iter);
    }
    bool lessThan(const IVtIterator<T>& other) const override
    {
        const VtIterator* o = dynamic_cast<const VtIterator*>(&other);
        return o != nullptr && iter.lessThan(o->iter);
    }
    void skip() override { iter.skip(); }

private:
    Iter& iter;
};

template <class WriteIterRef> class VtWriteIterator;

// WriteIter provides write(item), canAccept, blockWrite and getRemain.
template <class WriteIter>
class VtWriteIterator<WriteIter&> : public IVtWriteIterator<typename WriteIter::ItemType>
{
public:
    using T = typename WriteIter::ItemType;

    explicit VtWriteIterator(WriteIter& iterator) noexcept : iter(iterator) {}

    void write(const T& item) override { iter.write(item); }
    bool canAccept() override { return iter.canAccept(); }
    std::size_t blockWrite(const T* buffer, std::size_t count, bool exact) override
    {
        return iter.blockWrite(buffer, count, exact);
    }
    // The wrapped writer holds everything it accepted.
    void flush() override {}
    void write() override { iter.write(T()); }
    bool hasItems() override { return iter.canAccept(); }
    std::size_t getRemain() override { return iter.getRemain(); }

private:
    WriteIter& iter;
};

} // namespace Corvane
