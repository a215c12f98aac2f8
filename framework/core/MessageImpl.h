// Message functors: IMessage implementations over a function with a bound value, or an object's member
// function with or without a bound value. They hold copies of the callable, the object pointer and the bound
// value; the object itself is not owned.
//
//   MessageImpl2Fn<void (*)(int, bool*), bool*, void, int> onItem(&record, &found);   // record(id, &found)
//   MessageImpl2Mbr<Stream*, void (Stream::*)(), void> onTimeout(this, &Stream::close);
//   MessageImpl3<Solver*, void (Solver::*)(int, unsigned*), unsigned*, void, int> m(this, &Solver::add, &n);
#pragma once

#include <cstddef>
#include <utility>

#include "framework/core/IMessage.h"

namespace Corvane
{

// A callable with one bound value passed after the caller's arguments.
template <class R, class Fn, class Bound> struct FuncWithArgs
{
    Fn fn;
    Bound bound;

    FuncWithArgs(Fn f, Bound b) : fn(std::move(f)), bound(std::move(b)) {}

    template <class... A> R operator()(A&&... a) const { return fn(std::forward<A>(a)..., bound); }
};

// A member function called on a stored object pointer.
template <class ObjPtr, class MemberFn, class R> struct MemberFunctionAsFunctor
{
    ObjPtr obj;
    MemberFn fn;

    MemberFunctionAsFunctor(ObjPtr o, MemberFn f) : obj(o), fn(f) {}

    template <class... A> R operator()(A&&... a) const { return (obj->*fn)(std::forward<A>(a)...); }
};

namespace _intr
{

// The call slot of IMessage for each number of arguments.
template <class Functor, class R, class A1, class A2> class MessageCall : public IMessage<R, A1, A2>
{
public:
    explicit MessageCall(const Functor& f) : functor(f) {}
    R operator()(A1 a1, A2 a2) const override { return functor(std::forward<A1>(a1), std::forward<A2>(a2)); }

protected:
    Functor functor;
};

template <class Functor, class R, class A1>
class MessageCall<Functor, R, A1, void> : public IMessage<R, A1, void>
{
public:
    explicit MessageCall(const Functor& f) : functor(f) {}
    R operator()(A1 a1) const override { return functor(std::forward<A1>(a1)); }

protected:
    Functor functor;
};

template <class Functor, class R> class MessageCall<Functor, R, void, void> : public IMessage<R, void, void>
{
public:
    explicit MessageCall(const Functor& f) : functor(f) {}
    R operator()() const override { return functor(); }

protected:
    Functor functor;
};

} // namespace _intr

template <class Functor, class R, class A1 = void, class A2 = void>
class MessageImpl : public _intr::MessageCall<Functor, R, A1, A2>
{
public:
    explicit MessageImpl(const Functor& f) : _intr::MessageCall<Functor, R, A1, A2>(f) {}

    std::size_t getObjectSize() const override { return ICloneable::clonedObjectSize<MessageImpl>(); }
    ICloneable* clone() const override { return new auto(*this); }
    ICloneable* cloneInto(IRuntimeAlloc& alloc) const override
    {
        return ICloneable::cloneObjectInto(*this, alloc);
    }
};

// A function called with the caller's arguments and one bound value.
template <class Fn, class Bound, class R, class A1 = void, class A2 = void>
class MessageImpl2Fn : public MessageImpl<FuncWithArgs<R, Fn, Bound>, R, A1, A2>
{
    using Base = MessageImpl<FuncWithArgs<R, Fn, Bound>, R, A1, A2>;

public:
    MessageImpl2Fn(Fn fn, Bound bound) : Base(FuncWithArgs<R, Fn, Bound>(fn, bound)) {}

    std::size_t getObjectSize() const override { return ICloneable::clonedObjectSize<MessageImpl2Fn>(); }
    ICloneable* clone() const override { return new auto(*this); }
    ICloneable* cloneInto(IRuntimeAlloc& alloc) const override
    {
        return ICloneable::cloneObjectInto(*this, alloc);
    }
};

// A member function called on an object with the caller's arguments.
template <class ObjPtr, class MemberFn, class R, class A1 = void, class A2 = void>
class MessageImpl2Mbr : public MessageImpl<MemberFunctionAsFunctor<ObjPtr, MemberFn, R>, R, A1, A2>
{
    using Base = MessageImpl<MemberFunctionAsFunctor<ObjPtr, MemberFn, R>, R, A1, A2>;

public:
    MessageImpl2Mbr(ObjPtr obj, MemberFn fn) : Base(MemberFunctionAsFunctor<ObjPtr, MemberFn, R>(obj, fn)) {}

    std::size_t getObjectSize() const override { return ICloneable::clonedObjectSize<MessageImpl2Mbr>(); }
    ICloneable* clone() const override { return new auto(*this); }
    ICloneable* cloneInto(IRuntimeAlloc& alloc) const override
    {
        return ICloneable::cloneObjectInto(*this, alloc);
    }
};

// A member function called on an object with the caller's arguments and one bound value.
template <class ObjPtr, class MemberFn, class Bound, class R, class A1 = void, class A2 = void>
class MessageImpl3
    : public MessageImpl<FuncWithArgs<R, MemberFunctionAsFunctor<ObjPtr, MemberFn, R>, Bound>, R, A1, A2>
{
    using Member = MemberFunctionAsFunctor<ObjPtr, MemberFn, R>;
    using Base = MessageImpl<FuncWithArgs<R, Member, Bound>, R, A1, A2>;

public:
    MessageImpl3(ObjPtr obj, MemberFn fn, Bound bound)
        : Base(FuncWithArgs<R, Member, Bound>(Member(obj, fn), bound))
    {
    }

    std::size_t getObjectSize() const override { return ICloneable::clonedObjectSize<MessageImpl3>(); }
    ICloneable* clone() const override { return new auto(*this); }
    ICloneable* cloneInto(IRuntimeAlloc& alloc) const override
    {
        return ICloneable::cloneObjectInto(*this, alloc);
    }
};

} // namespace Corvane
