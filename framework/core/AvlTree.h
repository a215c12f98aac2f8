// Ordered container on an AVL tree: owns its nodes (header + element) and the node factory that makes them,
// keeps the element count, never holds two equal keys. Set and Map are built on it; the order is explicit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

#include "framework/core/AvlTreeNode.h"
#include "framework/core/ClusterFactory.h"
#include "framework/core/Exception.h"
#include "framework/core/FactoryOps.h"
#include "framework/core/StdFactory.h"

namespace Corvane
{

// A node: the AVL header followed by the element.
template <class E> struct AvlElemNode : AvlTreeNode<AvlTreeNodeTraits>
{
    E elem;

    template <class... Args>
    explicit AvlElemNode(std::in_place_t, Args&&... args) : elem(std::forward<Args>(args)...)
    {
    }
};

// The tree iterator of AvlTreeNode, reading the elements of one element type.
template <class E> class AvlTreeIteratorT : public AvlTreeNode<AvlTreeNodeTraits>::Iterator
{
    using Base = AvlTreeNode<AvlTreeNodeTraits>::Iterator;

public:
    AvlTreeIteratorT() = default;
    explicit AvlTreeIteratorT(int direction) : Base(direction) {}
    AvlTreeIteratorT(const Base& other) : Base(other) {}
    AvlTreeIteratorT(const Base& other, int dirCode) : Base(other, dirCode) {}

    E& getNext() { return static_cast<AvlElemNode<E>*>(Base::getNext())->elem; }
    E& peek() { return static_cast<AvlElemNode<E>*>(Base::peek())->elem; }
};

template <class E, class KeyOf, class Order, class Factory> class AvlTree
{
public:
    using Elem = E;
    using Node = AvlTreeNode<AvlTreeNodeTraits>;
    using ElemNode = AvlElemNode<E>;
    using Iterator = AvlTreeIteratorT<E>;
    using Key = typename KeyOf::Key;

    AvlTree() = default;
    // An empty tree whose factory joins the ring of `ringOf` (shares its allocator).
    explicit AvlTree(const Factory& ringOf) : m_factory(ringOf) {}
    // The copy's factory joins the source's ring. The copy has the source's shape.
    AvlTree(const AvlTree& source) : m_factory(source.m_factory) { copyShapeOf(source); }
    // The copies are made first and exchanged after: a failure leaves this tree as it was.
    AvlTree& operator=(const AvlTree& source)
    {
        if (this != &source)
        {
            AvlTree fresh(m_factory);
            fresh.copyShapeOf(source);
            exchange(fresh);
        }
        return *this;
    }
    ~AvlTree() noexcept(false) { clear(); }

    [[nodiscard]] std::uint32_t getCount() const { return m_count; }
    [[nodiscard]] bool isEmpty() const { return m_count == 0; }
    [[nodiscard]] Node* getRoot() const { return m_root; }
    [[nodiscard]] const Factory& getFactory() const { return m_factory; }

    // Iterator on the smallest element.
    [[nodiscard]] Iterator getFwIter() const { return Iterator(Node::getFwIter(m_root)); }

    // Ascending iterator on the smallest element not less than key.
    template <class K> [[nodiscard]] Iterator seek(const K& key) const
    {
        Iterator it(0);
        Node::seek(it, m_root, cmpFor(key));
        return it;
    }

    template <class K> [[nodiscard]] E* find(const K& key) const
    {
        Node* n = Node::find(m_root, cmpFor(key));
        return n ? &static_cast<ElemNode*>(n)->elem : nullptr;
    }

    // Iterator on the new element, or (exists set) on the equal element already stored, left unchanged.
    Iterator insert(const E& elem, bool* exists = nullptr) { return emplace(exists, elem); }

    template <class K> bool erase(const K& key)
    {
        bool done = false;
        Node* removed = nullptr;
        m_root = Node::eraseNode(m_root, cmpFor(key), done, removed);
        if (!removed)
            return false;
        --m_count;
        destroyNode(static_cast<ElemNode*>(removed));
        return true;
    }
    // Erases the stored element `stored` points at (as find returns it).
    bool erase(const E* stored)
    {
        if (!stored)
            return false;
        return erase(KeyOf::get(*stored));
    }
    bool erase(E* stored) { return erase(static_cast<const E*>(stored)); }

    // Unlinks the node the iterator stands on and hands it to the caller (destroyNode, or reuse). The
    // iterator then stands on the element that took its place (or its parent's place) on a true path.
    ElemNode* removeAt(Iterator& it)
    {
        Node* target = static_cast<Node::Iterator&>(it).peek();
        bool done = false;
        m_root = Node::removeAtPath(m_root, it, done, 0);
        --m_count;
        if (it.hasItems())
        {
            const Key& standKey = KeyOf::get(static_cast<ElemNode*>(it.top())->elem);
            Node::seek(it, m_root, cmpFor(standKey));
        }
        return static_cast<ElemNode*>(target);
    }

    // Ends the element and returns the node's memory (also when ending the element raises).
    void destroyNode(ElemNode* node) { factoryDestroy(m_factory, node); }

    // Gives every element of `other`, in its order, to insert; returns how many were taken (equal ones too).
    template <class Other> std::size_t insertAll(const Other& other) { return insertAll(other.getFwIter()); }
    std::size_t insertAll(Iterator it)
    {
        std::size_t taken = 0;
        while (it.hasItems())
        {
            emplaceNode(it.getNext());
            ++taken;
        }
        return taken;
    }

    // Destroys every node (children before parents). A failing element destructor does not stop the others;
    // the first failure passes on afterwards.
    void clear()
    {
        Node* root = m_root;
        m_root = nullptr;
        m_count = 0;
        std::exception_ptr first;
        auto destroyer = [this, &first](Node* n)
        {
            try
            {
                destroyNode(static_cast<ElemNode*>(n));
            }
            catch (...)
            {
                if (!first)
                    first = std::current_exception();
            }
        };
        Node::destroySubtree(root, destroyer);
        if (first)
            std::rethrow_exception(first);
    }

    // Exchanges the elements of the two trees. The copies are made into nodes of each tree's own factory
    // first; only when all exist are they exchanged, so a failure leaves both trees as they were.
    void swap(AvlTree& other)
    {
        if (this == &other)
            return;
        AvlTree forThis(m_factory);
        forThis.copyShapeOf(other);
        AvlTree forOther(other.m_factory);
        forOther.copyShapeOf(*this);
        exchange(forThis);
        other.exchange(forOther);
    }

protected:
    template <class K> int orderCompare(const K& a, const Key& b) const
    {
        if constexpr (requires { m_order.compare(a, b); })
            return m_order.compare(a, b);
        else
            return m_order(a, b) ? -1 : (m_order(b, a) ? 1 : 0);
    }

    template <class K> auto cmpFor(const K& key) const
    {
        return [this, &key](const Node* n)
        { return orderCompare(key, KeyOf::get(static_cast<const ElemNode*>(n)->elem)); };
    }

    template <class... Args> ElemNode* makeNode(Args&&... args)
    {
        return factoryCreate<ElemNode>(m_factory, std::in_place, std::forward<Args>(args)...);
    }

    // This empty tree becomes a copy of source, shape and all; on a failure it stays empty.
    void copyShapeOf(const AvlTree& source)
    {
        m_root = copySubtree(source.m_root);
        m_count = source.m_count;
    }
    // A copy of the subtree in nodes of this tree's factory, node for node with the same balances: no
    // comparison, linear in its size. A failing element copy returns the nodes made so far and passes on.
    Node* copySubtree(const Node* n)
    {
        if (!n)
            return nullptr;
        ElemNode* copy = makeNode(static_cast<const ElemNode*>(n)->elem);
        copy->balance = n->balance;
        try
        {
            copy->link[0] = copySubtree(n->link[0]);
            copy->link[1] = copySubtree(n->link[1]);
        }
        catch (...)
        {
            auto destroyer = [this](Node* made)
            {
                try
                {
                    destroyNode(static_cast<ElemNode*>(made));
                }
                catch (...)
                {
                    // The copy's own failure is the one passed on.
                }
            };
            Node::destroySubtree(copy, destroyer);
            throw;
        }
        return copy;
    }

    // Links a new node made from args; returns the stored node and whether it is the new one.
    template <class... Args> std::pair<ElemNode*, bool> emplaceNode(Args&&... args)
    {
        ElemNode* node = makeNode(std::forward<Args>(args)...);
        if (linkNode(node, nullptr))
            return {node, true};
        ElemNode* stored = static_cast<ElemNode*>(Node::find(m_root, cmpFor(KeyOf::get(node->elem))));
        destroyNode(node);
        return {stored, false};
    }

    template <class... Args> Iterator emplace(bool* exists, Args&&... args)
    {
        ElemNode* node = makeNode(std::forward<Args>(args)...);
        Iterator it(0);
        const bool linked = linkNode(node, &it);
        if (!linked)
            destroyNode(node);
        if (exists)
            *exists = !linked;
        return it;
    }

    // Links a new node into the tree (it, when given, ends on the stored element). False, with the node
    // still the caller's, when an equal element is stored already; a raising comparison destroys the node.
    bool linkNode(ElemNode* node, Iterator* it)
    {
        Node* r;
        try
        {
            bool done = false;
            r = Node::insertNode(m_root, node, done, it, cmpFor(KeyOf::get(node->elem)));
        }
        catch (...)
        {
            destroyNode(node);
            throw;
        }
        if (!r)
            return false;
        m_root = r;
        ++m_count;
        return true;
    }

    // Exchanges the contents with a tree of the same factory ring.
    void exchange(AvlTree& other)
    {
        std::swap(m_root, other.m_root);
        std::swap(m_count, other.m_count);
    }

    Node* m_root = nullptr;
    Factory m_factory;
    [[no_unique_address]] Order m_order;
    std::uint32_t m_count = 0;
};

} // namespace Corvane
