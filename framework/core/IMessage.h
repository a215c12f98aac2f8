// Callable, cloneable callback taking up to two arguments (void marks an unused position).
// Whoever holds an IMessage owns it; it never owns the objects it calls.
#pragma once

#include "framework/core/ICloneable.h"

namespace Corvane
{

template <class R, class A1 = void, class A2 = void> class IMessage : public ICloneable
{
public:
    virtual R operator()(A1 a1, A2 a2) const = 0;
};

template <class R, class A1> class IMessage<R, A1, void> : public ICloneable
{
public:
    virtual R operator()(A1 a1) const = 0;
};

template <class R> class IMessage<R, void, void> : public ICloneable
{
public:
    virtual R operator()() const = 0;
};

} // namespace Corvane
