// Node header and parent-less iterator of the AVL trees behind every ordered container and the cluster
// allocator. The algorithms only link and unlink nodes; the container that owns the nodes allocates and frees
// them.
#pragma once

#include <cstdint>
#include <cstring>

namespace Corvane
{

// Names the node kind; also a parameter of the cluster allocator.
struct AvlTreeNodeTraits
{
};

template <class Traits> struct AvlTreeNode
{
    static constexpr unsigned MaxDepth = 64;

    AvlTreeNode* link[2]; // 0 left, 1 right
    std::int32_t balance; // height(right) - height(left)

    AvlTreeNode() : link{nullptr, nullptr}, balance(0) {}
    AvlTreeNode(const AvlTreeNode&) : link{nullptr, nullptr}, balance(0) {}
    AvlTreeNode& operator=(const AvlTreeNode&) = delete;

    AvlTreeNode* left() const { return link[0]; }
    // Asks for both children ahead of the comparison at this node: a descent then waits on one memory load
    // per level (the key) instead of two (the key, then the child).
    void prefetchChildren() const
    {
        __builtin_prefetch(link[0]);
        __builtin_prefetch(link[1]);
    }
    AvlTreeNode* right() const { return link[1]; }
    void reset()
    {
        link[0] = link[1] = nullptr;
        balance = 0;
    }

    static int sideSign(int side) { return side ? 1 : -1; }

    class Iterator
    {
    public:
        AvlTreeNode* path[MaxDepth];
        std::uint8_t depth = 0;
        std::int8_t direction = 0; // 0 ascending, 1 descending; also the side descents follow
        AvlTreeNode* current = nullptr;

        Iterator() {}
        explicit Iterator(int dir) : direction(static_cast<std::int8_t>(dir)) {}
        Iterator(const Iterator& o) { copyFrom(o); }
        // Direction code 2 makes the copy ascending, 3 descending, anything else keeps the source's.
        Iterator(const Iterator& o, int dirCode)
        {
            copyFrom(o);
            if (dirCode == 2)
                direction = 0;
            else if (dirCode == 3)
                direction = 1;
        }
        Iterator& operator=(const Iterator& o)
        {
            if (this != &o)
                copyFrom(o);
            return *this;
        }

        [[nodiscard]] bool hasItems() const { return depth != 0; }
        [[nodiscard]] AvlTreeNode* top() const { return depth ? path[depth - 1] : nullptr; }

        void pushPath(unsigned atDepth, AvlTreeNode* node);
        void step();
        AvlTreeNode* getNext();
        AvlTreeNode* peek();

    private:
        void copyFrom(const Iterator& o)
        {
            depth = o.depth;
            direction = o.direction;
            current = o.current;
            std::memcpy(path, o.path, sizeof(AvlTreeNode*) * depth);
        }
    };

    // Iterator standing on the smallest element.
    static Iterator getFwIter(AvlTreeNode* root)
    {
        Iterator it(0);
        it.pushPath(0, root);
        return it;
    }

    // cmp(node) compares the new element's key with the node's: < 0 goes left, > 0 right, 0 equal.
    // Returns the new subtree root, or null when an equal element is stored (newNode is not linked).
    // With an iterator the path ends at the new (or the equal) element and follows real child links.
    template <class Cmp>
    static AvlTreeNode* insertNode(AvlTreeNode* n, AvlTreeNode* newNode, bool& done, Iterator* it,
                                   const Cmp& cmp);

    // Unlinks the element for which cmp(node) is 0; removed is null when there is none.
    template <class Cmp>
    static AvlTreeNode* eraseNode(AvlTreeNode* n, const Cmp& cmp, bool& done, AvlTreeNode*& removed);

    // Unlinks the node at the end of the iterator's path; the first call passes the root and depth 0.
    static AvlTreeNode* removeAtPath(AvlTreeNode* n, Iterator& it, bool& done, unsigned d);
    static AvlTreeNode* removeNode(AvlTreeNode* n, bool& done);
    static AvlTreeNode* detachMax(AvlTreeNode* t, AvlTreeNode*& maxNode, bool& done);
    static AvlTreeNode* rotateAfterInsert(int side, AvlTreeNode* n);
    static AvlTreeNode* rotateAfterErase(AvlTreeNode* n, int shorterSide, bool& done);

    // Places the iterator (its direction set) at the key: ascending on the smallest element not less
    // than the key, descending on the largest not greater; depth 0 when there is none.
    template <class Cmp>
    static void seek(Iterator& it, AvlTreeNode* root, const Cmp& cmp, bool* found = nullptr);

    // Plain lookup without an iterator.
    template <class Cmp> static AvlTreeNode* find(AvlTreeNode* root, const Cmp& cmp)
    {
        while (root)
        {
            root->prefetchChildren();
            int c = cmp(root);
            if (c == 0)
                return root;
            root = root->link[c > 0];
        }
        return nullptr;
    }

    // Post-order: children before their parent.
    template <class Destroyer> static void destroySubtree(AvlTreeNode* n, Destroyer& destroy)
    {
        if (!n)
            return;
        destroySubtree(n->link[0], destroy);
        destroySubtree(n->link[1], destroy);
        destroy(n);
    }

private:
    // Applies to a path the rotation that rotateAfterInsert is about to make at path[e-1].
    static void fixPathForInsertRotation(Iterator& it, unsigned e, AvlTreeNode* n, int side);
    static AvlTreeNode* rebalanceAfterShorter(AvlTreeNode* n, int side, bool& done);
    // The double rotation at n, whose child on the heavy side leans the other way: that child's inner
    // child takes n's place and is returned.
    static AvlTreeNode* rotateDouble(AvlTreeNode* n, int heavySide);
};

// Descends once, links the new node, then retraces upwards: balances change until one becomes 0 (height
// unchanged) or reaches +-2, where one rotation ends the insertion.
template <class Traits>
template <class Cmp>
AvlTreeNode<Traits>* AvlTreeNode<Traits>::insertNode(AvlTreeNode* root, AvlTreeNode* x, bool& done,
                                                     Iterator* it, const Cmp& cmp)
{
    AvlTreeNode* nodes[MaxDepth];
    std::int8_t sides[MaxDepth];
    unsigned depth = 0;
    for (AvlTreeNode* n = root; n;)
    {
        n->prefetchChildren();
        const int c = cmp(n);
        if (c == 0 || depth == MaxDepth)
        {
            if (it)
            {
                std::memcpy(it->path, nodes, sizeof(AvlTreeNode*) * depth);
                it->depth = static_cast<std::uint8_t>(depth);
                if (depth < MaxDepth)
                    it->path[it->depth++] = n;
            }
            return nullptr;
        }
        nodes[depth] = n;
        sides[depth] = static_cast<std::int8_t>(c > 0);
        ++depth;
        n = n->link[c > 0];
    }
    if (it)
    {
        std::memcpy(it->path, nodes, sizeof(AvlTreeNode*) * depth);
        it->depth = static_cast<std::uint8_t>(depth);
        if (depth < MaxDepth)
            it->path[it->depth++] = x;
    }
    if (depth == 0)
        return x;
    nodes[depth - 1]->link[sides[depth - 1]] = x;
    if (done)
        return root;
    for (unsigned i = depth; i-- > 0;)
    {
        AvlTreeNode* p = nodes[i];
        const int side = sides[i];
        p->balance += sideSign(side);
        if (p->balance == 1 || p->balance == -1)
            continue; // this subtree grew: go on upwards
        done = true;
        if (p->balance == 0)
            break;
        if (it)
            fixPathForInsertRotation(*it, i + 1, p, side);
        AvlTreeNode* sub = rotateAfterInsert(side, p);
        if (it)
            it->path[i] = sub;
        if (i == 0)
            root = sub;
        else
            nodes[i - 1]->link[sides[i - 1]] = sub;
        break;
    }
    return root;
}

template <class Traits>
template <class Cmp>
AvlTreeNode<Traits>* AvlTreeNode<Traits>::eraseNode(AvlTreeNode* n, const Cmp& cmp, bool& done,
                                                    AvlTreeNode*& removed)
{
    if (!n)
    {
        removed = nullptr;
        done = true;
        return nullptr;
    }
    n->prefetchChildren();
    int c = cmp(n);
    if (c == 0)
    {
        removed = n;
        AvlTreeNode* r = removeNode(n, done);
        n->reset();
        return r;
    }
    int side = c > 0;
    n->link[side] = eraseNode(n->link[side], cmp, done, removed);
    if (done)
        return n;
    return rebalanceAfterShorter(n, side, done);
}

template <class Traits>
template <class Cmp>
void AvlTreeNode<Traits>::seek(Iterator& it, AvlTreeNode* root, const Cmp& cmp, bool* found)
{
    it.depth = 0;
    int lastSide = -1;
    AvlTreeNode* n = root;
    while (n)
    {
        if (it.depth >= MaxDepth)
            break;
        it.path[it.depth++] = n;
        n->prefetchChildren();
        int c = cmp(n);
        if (c == 0)
        {
            if (found)
                *found = true;
            return;
        }
        lastSide = c > 0;
        n = n->link[lastSide];
    }
    if (found)
        *found = false;
    if (lastSide != -1 && lastSide != it.direction)
        it.step();
}

extern template struct AvlTreeNode<AvlTreeNodeTraits>;

} // namespace Corvane
