// Ordered set on an AVL tree: elements ordered by themselves under an explicit Order, no two equal ones.
// The set owns its nodes; they come from the factory (a cluster allocator shared by the factory's ring).
#pragma once

#include "framework/core/AvlTree.h"
#include "framework/core/ClusterFactory.h"
#include "framework/core/StdFactory.h"

namespace Corvane
{

template <class T> struct SetKeyOf
{
    using Key = T;
    static const T& get(const T& elem) { return elem; }
};

template <class T, class Order, class Factory = ClusterFactory<StdFactory, CFTraits>>
class Set : public AvlTree<T, SetKeyOf<T>, Order, Factory>
{
    using Base = AvlTree<T, SetKeyOf<T>, Order, Factory>;

public:
    using Base::Base;
    Set() = default;
    Set(const Set&) = default;
    Set& operator=(const Set&) = default;
    ~Set() noexcept(false) = default;

    void swap(Set& other) { Base::swap(other); }
};

} // namespace Corvane
