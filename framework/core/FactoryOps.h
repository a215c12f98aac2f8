// Creates and destroys objects through a node factory, whatever its kind: factories with their own
// create/destroy (ClusterFactory) or with a static Factory<T> (StdFactory). The caller owns the factory.
#pragma once

#include <utility>

namespace Corvane
{

template <class T, class F, class... Args> T* factoryCreate(F& factory, Args&&... args)
{
    if constexpr (requires { factory.template create<T>(std::forward<Args>(args)...); })
        return factory.template create<T>(std::forward<Args>(args)...);
    else
        return F::template Factory<T>::create(std::forward<Args>(args)...);
}

// The object's memory goes back to the factory even when its destructor raises.
template <class T, class F> void factoryDestroy(F& factory, T* object)
{
    if constexpr (requires { factory.template destroy<T>(object); })
        factory.template destroy<T>(object);
    else
        F::template Factory<T>::destroy(object);
}

} // namespace Corvane
