/*
 * Walks, rebalances and erases in a height-balanced binary tree without comparing keys or freeing
 * nodes. The iterator keeps the path from the root down to the node it stands on, which replaces
 * parent links. Erasing recurses down that path, unlinks the node and rebalances on the way back
 * up; each call returns the new subtree root for its caller to link. The flag done must start
 * false and turns true once a subtree has kept its height, which ends the rebalancing above it.
 */
#include "framework/core/AvlTreeNode.h"

#include "framework/core/ThrowHelpers.h"

namespace Corvane
{

// Cuts the path to atDepth entries, then follows link[direction] down, so the top becomes the
// first node of that subtree in iteration order.
template <class Traits> void AvlTreeNode<Traits>::Iterator::pushPath(unsigned atDepth, AvlTreeNode* node)
{
    depth = static_cast<std::uint8_t>(atDepth);
    while (node && depth < MaxDepth)
    {
        path[depth++] = node;
        node = node->link[direction];
    }
}

template <class Traits> void AvlTreeNode<Traits>::Iterator::step()
{
    if (depth == 0)
        return;
    const int s = direction;
    AvlTreeNode* p = path[depth - 1];
    if (p->link[1 - s] && depth < MaxDepth)
    {
        pushPath(depth, p->link[1 - s]);
        return;
    }
    // With no subtree on the far side, climb until the node left behind is its parent's link[s];
    // that parent comes next. A parent reached from its other side was already visited.
    while (depth >= 2)
    {
        AvlTreeNode* left = path[depth - 1];
        --depth;
        if (path[depth - 1]->link[s] == left)
            return;
    }
    depth = 0;
}

template <class Traits> AvlTreeNode<Traits>* AvlTreeNode<Traits>::Iterator::getNext()
{
    if (depth == 0)
        throwIteratorNoMoreItems(
            CORVANE_LOC("Corvane::AvlTreeNode<struct Corvane::AvlTreeNodeTraits>::Iterator::getNext"),
            typeid(AvlTreeNode*));
    current = path[depth - 1];
    step();
    return current;
}

template <class Traits> AvlTreeNode<Traits>* AvlTreeNode<Traits>::Iterator::peek()
{
    if (depth == 0)
        throwIteratorNoMoreItems(
            CORVANE_LOC("Corvane::AvlTreeNode<struct Corvane::AvlTreeNodeTraits>::Iterator::peek"),
            typeid(AvlTreeNode*));
    current = path[depth - 1];
    return current;
}

// Must run before the rotation, because it reads the links and balances as they were.
template <class Traits>
void AvlTreeNode<Traits>::fixPathForInsertRotation(Iterator& it, unsigned e, AvlTreeNode* n, int side)
{
    // n stands at path[e-1], its child c at path[e]; the caller writes the rotated root into path[e-1].
    if (e + 1 >= it.depth || e + 1 >= MaxDepth)
        return;
    AvlTreeNode* c = n->link[side];
    unsigned drop;
    if (c->balance == sideSign(side))
    {
        drop = e; // c moves up into n's place
    }
    else
    {
        AvlTreeNode* g = c->link[1 - side]; // moves up into n's place
        if (e + 2 >= it.depth)
        {
            // The path ended at g, which takes over n's slot, so the entries below that slot go.
            it.depth = static_cast<std::uint8_t>(e);
            return;
        }
        // The rotation gives g->link[side] to c and g's other child to n, so the entry below g
        // tells which of the two stays on the path.
        it.path[e] = it.path[e + 2] == g->link[side] ? c : n;
        drop = e + 1;
    }
    // With depth 5 and drop 1, entries 2 to 4 move to 1 to 3 and depth becomes 4.
    std::memmove(&it.path[drop], &it.path[drop + 1], sizeof(AvlTreeNode*) * (it.depth - drop - 1));
    --it.depth;
}

template <class Traits> AvlTreeNode<Traits>* AvlTreeNode<Traits>::rotateDouble(AvlTreeNode* n, int s)
{
    const int a = sideSign(s);
    AvlTreeNode* c = n->link[s];
    AvlTreeNode* g = c->link[1 - s];
    if (g->balance == 0)
    {
        n->balance = 0;
        c->balance = 0;
    }
    else if (g->balance == a)
    {
        // c takes g's taller subtree and comes out even; n takes the shorter one and leans the
        // other way.
        n->balance = -a;
        c->balance = 0;
    }
    else
    {
        n->balance = 0;
        c->balance = a;
    }
    g->balance = 0;
    c->link[1 - s] = g->link[s];
    g->link[s] = c;
    n->link[s] = g->link[1 - s];
    g->link[1 - s] = n;
    return g;
}

template <class Traits> AvlTreeNode<Traits>* AvlTreeNode<Traits>::rotateAfterInsert(int s, AvlTreeNode* n)
{
    const int a = sideSign(s);
    AvlTreeNode* c = n->link[s];
    if (c->balance == a)
    {
        n->link[s] = c->link[1 - s];
        c->link[1 - s] = n;
        n->balance = 0;
        c->balance = 0;
        return c;
    }
    return rotateDouble(n, s);
}

template <class Traits>
AvlTreeNode<Traits>* AvlTreeNode<Traits>::rotateAfterErase(AvlTreeNode* n, int s, bool& done)
{
    const int h = 1 - s;
    const int a = sideSign(h);
    AvlTreeNode* c = n->link[h];
    if (c->balance == -a)
        return rotateDouble(n, h);
    n->link[h] = c->link[s];
    c->link[s] = n;
    if (c->balance == a)
    {
        n->balance = 0;
        c->balance = 0;
    }
    else
    {
        // An even c means the rotated subtree keeps its height, so nothing above changes.
        n->balance = a;
        c->balance = -a;
        done = true;
    }
    return c;
}

template <class Traits>
AvlTreeNode<Traits>* AvlTreeNode<Traits>::rebalanceAfterShorter(AvlTreeNode* n, int side, bool& done)
{
    // An even node now leans but keeps its height, so done is set. One that leaned towards side
    // becomes even and one level lower, so the caller must go on. Otherwise the difference is two
    // and a rotation is due.
    n->balance -= sideSign(side);
    if (n->balance == 1 || n->balance == -1)
    {
        done = true;
        return n;
    }
    if (n->balance == 0)
        return n;
    return rotateAfterErase(n, side, done);
}

template <class Traits> AvlTreeNode<Traits>* AvlTreeNode<Traits>::removeNode(AvlTreeNode* n, bool& done)
{
    if (!n->link[0])
        return n->link[1];
    if (!n->link[1])
        return n->link[0];
    // The largest node of the left subtree takes n's place, links and balance, which keeps the
    // order.
    AvlTreeNode* m = nullptr;
    AvlTreeNode* newLeft = detachMax(n->link[0], m, done);
    m->link[0] = newLeft;
    m->link[1] = n->link[1];
    m->balance = n->balance;
    if (done)
        return m;
    return rebalanceAfterShorter(m, 0, done);
}

template <class Traits>
AvlTreeNode<Traits>* AvlTreeNode<Traits>::detachMax(AvlTreeNode* t, AvlTreeNode*& m, bool& done)
{
    if (!t->link[1])
    {
        m = t;
        return t->link[0];
    }
    t->link[1] = detachMax(t->link[1], m, done);
    if (done)
        return t;
    return rebalanceAfterShorter(t, 1, done);
}

template <class Traits>
AvlTreeNode<Traits>* AvlTreeNode<Traits>::removeAtPath(AvlTreeNode* n, Iterator& it, bool& done, unsigned d)
{
    AvlTreeNode* q = d < it.depth ? it.path[d] : nullptr;
    if (q == n)
    {
        // Slot d already holds n itself, as at the root, so the same node is tried against the
        // next slot.
        AvlTreeNode* r = removeAtPath(n, it, done, d + 1);
        if (d <= it.depth)
        {
            if (r)
            {
                if (d < MaxDepth)
                    it.path[d] = r;
            }
            else
            {
                it.depth = static_cast<std::uint8_t>(d);
            }
        }
        return r;
    }
    if (q)
    {
        int side = n->link[0] == q ? 0 : 1;
        AvlTreeNode* r = removeAtPath(q, it, done, d + 1);
        n->link[side] = r;
        if (d <= it.depth)
        {
            if (r)
                it.path[d] = r;
            else
                it.depth = static_cast<std::uint8_t>(d);
        }
        if (done)
            return n;
        return rebalanceAfterShorter(n, side, done);
    }
    AvlTreeNode* r = removeNode(n, done);
    // Comes last, since removeNode still reads n's links and balance.
    n->reset();
    return r;
}

template struct AvlTreeNode<AvlTreeNodeTraits>;

} // namespace Corvane
