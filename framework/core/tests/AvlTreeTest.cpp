// Container layer of the AVL trees: a seeded random run against std::set checking the tree's shape and
// every iterator after each step, plus ownership (copies, swap, clear, leaks) on small sets.
#include "framework/core/AvlTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "framework/core/KeyOrder.h"
#include "framework/core/MemoryLeakException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/OutOfMemoryException.h"
#include "framework/core/Set.h"

using namespace Corvane;

namespace
{

using IntSet = Set<int, NaturalOrder>;
using Node = AvlTreeNode<AvlTreeNodeTraits>;

int valueOf(const Node* n)
{
    return static_cast<const AvlElemNode<int>*>(n)->elem;
}

// Height of the subtree; fails the test when a balance is off.
int checkedHeight(const Node* n, int& nodes)
{
    // Heights are counted from the links and not taken from the stored balances, so a wrong
    // balance cannot hide itself. An empty subtree has height 0 and a leaf 1.
    if (!n)
        return 0;
    ++nodes;
    const int l = checkedHeight(n->left(), nodes);
    const int r = checkedHeight(n->right(), nodes);
    EXPECT_GE(n->balance, -1);
    EXPECT_LE(n->balance, 1);
    EXPECT_EQ(n->balance, r - l) << "at " << valueOf(n);
    // Only direct children are compared here. An element misplaced deeper down is caught by the
    // ordered walk in checkShape.
    if (n->left())
    {
        EXPECT_LT(valueOf(n->left()), valueOf(n));
    }
    if (n->right())
    {
        EXPECT_GT(valueOf(n->right()), valueOf(n));
    }
    return 1 + std::max(l, r);
}

std::vector<int> walk(IntSet::Iterator it)
{
    std::vector<int> out;
    while (it.hasItems())
        out.push_back(it.getNext());
    return out;
}

void expectTruePath(const IntSet& s, const IntSet::Iterator& it)
{
    // Checked first because path[0] means something only when the path has an entry. A failing
    // ASSERT leaves just this helper, and the caller goes on.
    ASSERT_GT(it.depth, 0);
    EXPECT_EQ(it.path[0], s.getRoot());
    for (unsigned i = 1; i < it.depth; ++i)
        ASSERT_TRUE(it.path[i - 1]->left() == it.path[i] || it.path[i - 1]->right() == it.path[i])
            << "entry " << i;
}

// Walking on from an iterator on `at`, both ways, gives exactly the model's elements from there.
void expectWalksFrom(const IntSet& s, const IntSet::Iterator& it, const std::set<int>& model, int at)
{
    expectTruePath(s, it);
    std::vector<int> up(model.lower_bound(at), model.end());
    // A reverse iterator refers to the element before its base, so starting at upper_bound(at)
    // includes at itself. For {1, 2, 3} and 2 the base is 3 and the walk gives 2, 1.
    std::vector<int> down(std::make_reverse_iterator(model.upper_bound(at)), model.rend());
    // Copies with direction 2 walk upwards and with 3 downwards, whichever way the original goes,
    // and the original keeps its position.
    EXPECT_EQ(walk(IntSet::Iterator(it, 2)), up) << "ascending from " << at;
    EXPECT_EQ(walk(IntSet::Iterator(it, 3)), down) << "descending from " << at;
}

void checkShape(const IntSet& s, const std::set<int>& model)
{
    int nodes = 0;
    checkedHeight(s.getRoot(), nodes);
    // The nodes reached through links are counted separately from getCount(), so a lost subtree
    // and a wrong counter both show up.
    EXPECT_EQ(static_cast<std::size_t>(nodes), model.size());
    EXPECT_EQ(s.getCount(), model.size());
    EXPECT_EQ(walk(s.getFwIter()), std::vector<int>(model.begin(), model.end()));
}

TEST(AvlTreeTest, SeededRandomRunKeepsShapeAndIterators)
{
    // Fixed seeds let a failing run be repeated. The generator's numbers are set by the standard,
    // but how the distribution maps them to keys is left to each library, so the keys may differ
    // between platforms.
    for (unsigned seed : {1u, 7u, 2024u})
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> keys(0, 799);
        IntSet s;
        std::set<int> model;
        // Stops at the first failing step, since every later step would work on a tree that is
        // already wrong.
        for (int step = 0; step < 3000 && !HasFailure(); ++step)
        {
            // The first 300 steps only insert, to build up a tree. After that about half the steps
            // insert, a quarter erase by value and a quarter remove through an iterator.
            const int op = step < 300 ? 0 : static_cast<int>(rng() % 4);
            const int k = keys(rng);
            if (op <= 1)
            {
                bool exists = false;
                IntSet::Iterator it = s.insert(k, &exists);
                // Compared before the model takes the key, or each insertion would look like a
                // duplicate.
                EXPECT_EQ(exists, model.count(k) == 1);
                model.insert(k);
                EXPECT_EQ(it.peek(), k);
                expectWalksFrom(s, it, model, k);
            }
            else if (op == 2)
            {
                // Both sides do their removal inside the comparison, which keeps set and model in
                // step whether or not the key was present.
                EXPECT_EQ(s.erase(k), model.erase(k) == 1);
                // The key is certainly gone now, so seek has to land on the next larger element,
                // or on nothing if there is none.
                IntSet::Iterator it = s.seek(k);
                auto lb = model.lower_bound(k);
                if (lb == model.end())
                {
                    EXPECT_FALSE(it.hasItems());
                }
                else
                {
                    EXPECT_EQ(it.peek(), *lb);
                    expectWalksFrom(s, it, model, *lb);
                }
            }
            else if (!model.empty())
            {
                auto pick = model.lower_bound(k);
                // A key above the largest element wraps to the smallest, so this branch has a
                // victim whenever the model is not empty.
                if (pick == model.end())
                    pick = model.begin();
                const int victim = *pick;
                IntSet::Iterator it = s.seek(victim);
                // The node is only unlinked and now belongs to the caller. Its element is read
                // first, and destroyNode then gives the node back to the set it came from.
                IntSet::ElemNode* node = s.removeAt(it);
                EXPECT_EQ(node->elem, victim);
                s.destroyNode(node);
                model.erase(victim);
                // After a removal the iterator stands on some remaining element, which may be
                // smaller or larger than the victim, so the expected walks start from wherever it
                // is. It may be empty only when the tree is.
                if (it.hasItems())
                    expectWalksFrom(s, it, model, valueOf(it.top()));
                else
                    EXPECT_TRUE(model.empty());
            }
            checkShape(s, model);
        }
    }
}

TEST(AvlTreeTest, InsertFindEraseOnSmallSet)
{
    IntSet s;
    for (int v : {20, 10, 30})
        s.insert(v);
    bool exists = false;
    IntSet::Iterator it = s.insert(10, &exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(it.peek(), 10);
    EXPECT_EQ(s.getCount(), 3u);
    ASSERT_NE(s.find(30), nullptr);
    EXPECT_EQ(*s.find(30), 30);
    EXPECT_EQ(s.find(25), nullptr);
    EXPECT_FALSE(s.erase(25));
    EXPECT_EQ(s.getCount(), 3u);
    // find returns a pointer to the stored element, and this overload of erase accepts it
    // directly.
    EXPECT_TRUE(s.erase(s.find(20)));
    EXPECT_EQ(walk(s.getFwIter()), (std::vector<int>{10, 30}));
    EXPECT_FALSE(s.seek(31).hasItems());

    IntSet::Iterator end = s.seek(31);
    // Without a current element there is nothing to unlink, so the call raises and the count must
    // stay at 2.
    EXPECT_THROW(s.removeAt(end), IteratorNoMoreItems);
    EXPECT_EQ(s.getCount(), 2u);
}

TEST(AvlTreeTest, RemoveAtLeavesIteratorOnReplacement)
{
    IntSet s;
    for (int v : {1, 2, 3})
        s.insert(v);
    IntSet::Iterator it = s.seek(2);
    // Node 2 is destroyed straight away, so the walk below also shows that the iterator no longer
    // refers to it.
    s.destroyNode(s.removeAt(it));
    EXPECT_EQ(valueOf(s.getRoot()), 1);
    EXPECT_EQ(s.getRoot()->balance, 1);
    EXPECT_EQ(walk(it), (std::vector<int>{1, 3}));
}

TEST(AvlTreeTest, SwapKeepsEachTreesAllocator)
{
    IntSet a;
    IntSet b;
    for (int v : {1, 2})
        a.insert(v);
    b.insert(3);
    // Only the elements change sides. Each tree keeps its allocator, so the used slots follow the
    // new contents: one for a and two for b.
    const auto* allocA = a.getFactory().getAllocator();
    const auto* allocB = b.getFactory().getAllocator();
    a.swap(b);
    EXPECT_EQ(walk(a.getFwIter()), (std::vector<int>{3}));
    EXPECT_EQ(walk(b.getFwIter()), (std::vector<int>{1, 2}));
    EXPECT_EQ(a.getFactory().getAllocator(), allocA);
    EXPECT_EQ(b.getFactory().getAllocator(), allocB);
    EXPECT_EQ(allocA->getUsedSlots(), 1u);
    EXPECT_EQ(allocB->getUsedSlots(), 2u);
}

// Element whose copies can be made to fail after a number of successes.
struct Fragile
{
    // Counts the copies that may still succeed. At 0 or below each copy throws, and it keeps doing
    // so until a test sets the counter again.
    static inline int copiesLeft = 1 << 30;
    int v;
    explicit Fragile(int value) : v(value) {}
    // Declaring it leaves the type without a move constructor, so no element can change place
    // without being counted.
    Fragile(const Fragile& o) : v(o.v)
    {
        if (copiesLeft-- <= 0)
            throw std::runtime_error("copy failed");
    }
    bool operator<(const Fragile& o) const { return v < o.v; }
};
using FragileSet = Set<Fragile, NaturalOrder>;

std::vector<int> values(const FragileSet& s)
{
    std::vector<int> out;
    for (auto it = s.getFwIter(); it.hasItems();)
        out.push_back(it.getNext().v);
    return out;
}

TEST(AvlTreeTest, FailedCopyLosesNoElements)
{
    FragileSet a;
    FragileSet b;
    for (int v : {1, 2, 3})
        a.insert(Fragile(v));
    for (int v : {7, 8})
        b.insert(Fragile(v));
    // Swapping three elements with two takes five copies, so allowing 0 to 4 makes each of them
    // fail in turn. Both sets must keep their elements and slot counts, which requires all copies
    // to be made before either set is changed.
    for (int allowed = 0; allowed < 5; ++allowed)
    {
        Fragile::copiesLeft = allowed;
        EXPECT_THROW(a.swap(b), std::runtime_error);
        Fragile::copiesLeft = 1 << 30;
        EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(values(b), (std::vector<int>{7, 8}));
        EXPECT_EQ(a.getFactory().getAllocator()->getUsedSlots(), 3u);
        EXPECT_EQ(b.getFactory().getAllocator()->getUsedSlots(), 2u);
    }
    // The assignment needs two copies and the second one fails. The old elements may therefore be
    // given up only once the new tree is complete.
    Fragile::copiesLeft = 1;
    EXPECT_THROW(a = b, std::runtime_error);
    Fragile::copiesLeft = 1 << 30;
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3}));
    a = b;
    EXPECT_EQ(values(a), (std::vector<int>{7, 8}));

    Fragile::copiesLeft = 1;
    // The copy is what is tested.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    EXPECT_THROW(FragileSet copy(b), std::runtime_error);
    Fragile::copiesLeft = 1 << 30;
    EXPECT_EQ(b.getFactory().getAllocator()->getUsedSlots(), 2u); // the half-made copy was cleaned up
    FragileSet copy(b);
    EXPECT_EQ(values(copy), (std::vector<int>{7, 8}));
}

// A copy, an assignment and a swap copy the tree node for node: the same elements and a valid shape, on
// trees of every size up to a few hundred; a copy that fails at any element returns every node it made.
TEST(AvlTreeTest, CopiesKeepTheShapeAndAFailedOneReturnsItsNodes)
{
    std::mt19937 rng(11);
    IntSet grown;
    std::set<int> model;
    for (int n = 0; n < 300 && !HasFailure(); ++n)
    {
        const int k = static_cast<int>(rng() % 1000);
        // Repeated keys are ignored by the tree and the model alike, so their sizes stay equal.
        grown.insert(k);
        model.insert(k);
        IntSet copy(grown);
        checkShape(copy, model);
        IntSet assigned;
        // The value -1 lies outside the generated keys, so an old element that survived the
        // assignment would be noticed.
        assigned.insert(-1);
        assigned = grown;
        checkShape(assigned, model);
        IntSet other;
        other.insert(-1);
        other.swap(assigned);
        checkShape(other, model);
        // After the swap the single old element has to be on the other side, as a valid tree of
        // one node.
        checkShape(assigned, {-1});
    }
    FragileSet big;
    // As 3 and 100 have no common factor, this gives each value from 0 to 99 once, in the mixed
    // order 0, 3, ... 99, 2, 5 and so on.
    for (int v = 0; v < 100; ++v)
        big.insert(Fragile(v * 3 % 100));
    // A full copy takes 100 element copies, so these limits fail at the first element, at several
    // in between and at the very last.
    for (int allowed : {0, 1, 2, 37, 50, 98, 99})
    {
        Fragile::copiesLeft = allowed;
        // The copy is what is tested.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
        EXPECT_THROW(FragileSet copy(big), std::runtime_error);
        Fragile::copiesLeft = 1 << 30;
        EXPECT_EQ(big.getFactory().getAllocator()->getUsedSlots(), 100u) << allowed;
        FragileSet target;
        target.insert(Fragile(500));
        Fragile::copiesLeft = allowed;
        EXPECT_THROW(target = big, std::runtime_error);
        Fragile::copiesLeft = 1 << 30;
        EXPECT_EQ(values(target), (std::vector<int>{500}));
        // One used slot means that the nodes made before the failure went back and the original
        // element kept its own.
        EXPECT_EQ(target.getFactory().getAllocator()->getUsedSlots(), 1u) << allowed;
    }
    std::vector<int> all(100);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(values(FragileSet(big)), all);
}

TEST(AvlTreeTest, InsertAllCountsEqualElements)
{
    IntSet a;
    IntSet b;
    for (int v : {1, 2, 3})
        a.insert(v);
    for (int v : {3, 4})
        b.insert(v);
    // The result counts both source elements although 3 was already present. It is not the number
    // of elements added, which is one here.
    EXPECT_EQ(a.insertAll(b), 2u);
    EXPECT_EQ(walk(a.getFwIter()), (std::vector<int>{1, 2, 3, 4}));
    a.clear();
    EXPECT_EQ(a.getCount(), 0u);
    EXPECT_EQ(a.getRoot(), nullptr);
    EXPECT_EQ(a.getFactory().getAllocator()->getUsedSlots(), 0u);
}

TEST(AvlTreeTest, NodeTakenOutAndKeptIsALeak)
{
    // Declared outside the block so that the address outlives the set. It is only compared with
    // the leak report and not dereferenced.
    IntSet::ElemNode* kept = nullptr;
    {
        IntSet clean;
        clean.insert(1);
        clean.insert(2);
    } // all nodes destroyed: nothing raised
    try
    {
        {
            IntSet s;
            for (int v : {1, 2, 3})
                s.insert(v);
            IntSet::Iterator it = s.seek(2);
            // The node has left the tree but still occupies a slot of the set's allocator. Since
            // destroyNode is not called, destroying the set at the end of the block has to raise.
            kept = s.removeAt(it);
        }
        // Reached only when the destructor did not raise; the test records a failure and then ends
        // normally.
        ADD_FAILURE() << "the destructor must raise";
    }
    catch (const MemoryLeakException& e)
    {
        ASSERT_EQ(e.getLeaks().getCount(), 1u);
        EXPECT_EQ(e.getLeaks()[0].address, reinterpret_cast<std::uintptr_t>(kept));
        EXPECT_EQ(e.getLeaks()[0].size, sizeof(IntSet::ElemNode));
    }
}

// Element whose destructor can raise.
struct Grumpy
{
    static inline int destroyed = 0;
    int v;
    bool raise;
    Grumpy(int value, bool r) : v(value), raise(r) {}
    // The raise flag is copied too, so an element stored in a set raises on destruction just like
    // its source.
    Grumpy(const Grumpy&) = default;
    ~Grumpy() noexcept(false)
    {
        // Counted before the throw, so an element that raises is included in the total.
        ++destroyed;
        if (raise)
            throw std::runtime_error("grumpy");
    }
    bool operator<(const Grumpy& o) const { return v < o.v; }
};

TEST(AvlTreeTest, FailingElementDestructorStillReturnsNodes)
{
    using GrumpySet = Set<Grumpy, NaturalOrder>;
    GrumpySet s;
    Grumpy::destroyed = 0;
    {
        Grumpy a(1, false), b(2, true), c(3, false);
        s.insert(a);
        s.insert(b);
        s.insert(c);
        // Disarms only the local object, which is about to go out of scope. The copy stored in the
        // set was made earlier and still raises.
        b.raise = false;
    }
    // Reset after the locals are gone, so that only the destructions made by clear() are counted.
    Grumpy::destroyed = 0;
    // The failure at element 2 must not stop the work: all three elements are destroyed and all
    // nodes returned before the exception comes out. The set is then empty and can be destroyed
    // without a leak report.
    EXPECT_THROW(s.clear(), std::runtime_error);
    EXPECT_EQ(Grumpy::destroyed, 3);
    EXPECT_EQ(s.getCount(), 0u);
    EXPECT_EQ(s.getFactory().getAllocator()->getUsedSlots(), 0u);
}

} // namespace
