// Ordered map on an AVL tree: key and value pairs ordered by the key under an explicit Order, one pair per
// key. The map owns its nodes (key and value copied in); they come from the factory's shared cluster
// allocator.
#pragma once

#include <utility>

#include "framework/core/AvlTree.h"
#include "framework/core/ClusterFactory.h"
#include "framework/core/StdFactory.h"

namespace Corvane
{

// The element of a map. Ending it ends the value first, then the key.
template <class K, class V> struct MapPair
{
    K key;
    V value;

    MapPair(const MapPair&) = default;
    MapPair(const K& k, const V& v) : key(k), value(v) {}
    explicit MapPair(const K& k) : key(k), value() {}
};

template <class K, class V> struct MapKeyOf
{
    using Key = K;
    static const K& get(const MapPair<K, V>& elem) { return elem.key; }
};

template <class K, class V, class Order, class Factory = ClusterFactory<StdFactory, CFTraits>>
class Map : public AvlTree<MapPair<K, V>, MapKeyOf<K, V>, Order, Factory>
{
    using Base = AvlTree<MapPair<K, V>, MapKeyOf<K, V>, Order, Factory>;

public:
    using Pair = MapPair<K, V>;
    using Base::Base;
    using Base::insert;
    using typename Base::Iterator;

    Map() = default;
    Map(const Map&) = default;
    Map& operator=(const Map&) = default;
    ~Map() noexcept(false) = default;

    Iterator insert(const K& key, const V& value, bool* exists = nullptr)
    {
        return this->emplace(exists, key, value);
    }

    // Inserts, or assigns the new value to the stored pair of that key.
    Iterator replace(const K& key, const V& value)
    {
        bool exists = false;
        Iterator it = insert(key, value, &exists);
        if (exists)
            Iterator(it).peek().value = value;
        return it;
    }

    // The value of key; a missing key is inserted with an empty value first.
    V& operator[](const K& key)
    {
        if (Pair* p = this->find(key))
            return p->value;
        return this->emplaceNode(key).first->elem.value;
    }

    void swap(Map& other) { Base::swap(other); }
};

} // namespace Corvane
