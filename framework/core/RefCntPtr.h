// Owning pointer to a reference-counted object (derived from RefCntObj, directly or virtually).
// The factory destroys the object when its last holder lets go.
#pragma once

#include "framework/core/RefCntObj.h"
#include "framework/core/StdFactory.h"

namespace Corvane
{

// GCC's use-after-free analysis cannot follow the count across inlined holders of one object.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
template <class T, class Factory = StdFactory::Factory<T>> class RefCntPtr
{
public:
    RefCntPtr() noexcept : ptr(nullptr) {}
    RefCntPtr(T* object) noexcept : ptr(object) { hold(object); }
    RefCntPtr(const RefCntPtr& other) noexcept : ptr(other.ptr) { hold(ptr); }
    template <class U, class F> RefCntPtr(const RefCntPtr<U, F>& other) noexcept : ptr(other.get())
    {
        hold(ptr);
    }
    ~RefCntPtr() noexcept(false) { release(); }

    // Holds the new object first, so assigning a pointer to itself is safe.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    RefCntPtr& operator=(const RefCntPtr& other) { return assign(other.ptr); }
    RefCntPtr& operator=(T* object) { return assign(object); }
    template <class U, class F> RefCntPtr& operator=(const RefCntPtr<U, F>& other)
    {
        return assign(other.get());
    }

    // False for a null pointer. Otherwise drops this holder and clears the pointer before the object is
    // destroyed, so a destructor that raises leaves the holder empty and nothing is destroyed twice.
    bool release()
    {
        T* object = ptr;
        if (object == nullptr)
            return false;
        ptr = nullptr;
        if (static_cast<RefCntObj&>(*object).release())
            Factory::destroy(object);
        return true;
    }

    T* get() const noexcept { return ptr; }
    T* operator->() const noexcept { return ptr; }
    T& operator*() const noexcept { return *ptr; }
    bool isNull() const noexcept { return ptr == nullptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

private:
    static void hold(T* object) noexcept
    {
        if (object != nullptr)
            static_cast<RefCntObj&>(*object).addRef();
    }
    RefCntPtr& assign(T* object)
    {
        hold(object);
        T* old = ptr;
        ptr = object;
        if (old != nullptr && static_cast<RefCntObj&>(*old).release())
            Factory::destroy(old);
        return *this;
    }

    T* ptr;
};
#pragma GCC diagnostic pop

} // namespace Corvane
