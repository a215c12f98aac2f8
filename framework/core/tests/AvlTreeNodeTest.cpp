// Node-level AVL algorithms on a small tree of int nodes owned by the fixture.
#include "framework/core/AvlTreeNode.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/NoMoreObjects.h"

using namespace Corvane;

namespace
{

using Node = AvlTreeNode<AvlTreeNodeTraits>;

// Links and balance live in the base, which knows nothing of the value. The tree algorithms see
// only base nodes and learn the order through the comparison object passed to them.
struct IntNode : Node
{
    int value;
    explicit IntNode(int v) : value(v) {}
};

// The cast is unchecked and holds because each node linked in these tests was made as an IntNode.
int valueOf(const Node* n)
{
    return static_cast<const IntNode*>(n)->value;
}

// The sign tells the search where to go: negative when the key belongs left of the node, positive
// when right, 0 on a match. Key 2 against node 3 gives -1.
struct ByValue
{
    int key;
    int operator()(const Node* n) const { return key < valueOf(n) ? -1 : (key > valueOf(n) ? 1 : 0); }
};

class AvlTreeNodeTest : public ::testing::Test
{
protected:
    // The tree links nodes by address, and emplace_back on a deque leaves existing elements in
    // place. A vector would move them when it grows and break the links.
    std::deque<IntNode> nodes;
    Node* root = nullptr;

    IntNode* make(int v) { return &nodes.emplace_back(v); }

    // A rotation can put another node on top, so the returned root is stored. An equal value
    // returns null and must leave root alone, or the whole tree would be lost. The rejected node
    // stays in the deque, unlinked.
    Node* insert(int v, Node::Iterator* it = nullptr)
    {
        bool done = false;
        IntNode* x = make(v);
        Node* r = Node::insertNode(root, x, done, it, ByValue{v});
        if (r)
            root = r;
        return r;
    }
    // The returned root is taken over even when nothing matched; a missing value shows only in the
    // null result. A removed node is unlinked but still owned by the deque, so tests may read it
    // afterwards.
    Node* erase(int v)
    {
        bool done = false;
        Node* removed = nullptr;
        root = Node::eraseNode(root, ByValue{v}, done, removed);
        return removed;
    }
    // Takes the iterator by value, so walking leaves the caller's position unchanged.
    std::vector<int> walk(Node::Iterator it)
    {
        std::vector<int> out;
        while (it.hasItems())
            out.push_back(valueOf(it.getNext()));
        return out;
    }
};

// Adding 3 leaves 1 with two levels on its right and none on its left. One left rotation lifts 2
// above it and evens out all balances.
TEST_F(AvlTreeNodeTest, AscendingInsertRotatesOnce)
{
    for (int v : {1, 2, 3})
        insert(v);
    EXPECT_EQ(valueOf(root), 2);
    EXPECT_EQ(valueOf(root->left()), 1);
    EXPECT_EQ(valueOf(root->right()), 3);
    EXPECT_EQ(root->balance, 0);
    EXPECT_EQ(root->left()->balance, 0);
    EXPECT_EQ(root->right()->balance, 0);
}

// The new 2 lies to the right of 1, which is itself left of 3. Rotating only at 3 would put 1 on
// top and keep the lean, so 2 is first rotated above 1 and then above 3.
TEST_F(AvlTreeNodeTest, ZigZagInsertRotatesTwice)
{
    for (int v : {3, 1, 2})
        insert(v);
    EXPECT_EQ(valueOf(root), 2);
    EXPECT_EQ(valueOf(root->left()), 1);
    EXPECT_EQ(valueOf(root->right()), 3);
    EXPECT_EQ(root->balance, 0);
}

TEST_F(AvlTreeNodeTest, EqualInsertLinksNothingAndStandsOnStored)
{
    for (int v : {2, 1, 3})
        insert(v);
    Node* before = root;
    Node::Iterator it;
    EXPECT_EQ(insert(1, &it), nullptr);
    EXPECT_EQ(root, before);
    ASSERT_TRUE(it.hasItems());
    // The iterator stands on the node already in the tree, not on the one just made, and its path
    // is complete enough to walk on from there.
    EXPECT_EQ(it.peek(), root->left());
    EXPECT_EQ(walk(it), (std::vector<int>{1, 2, 3}));
}

TEST_F(AvlTreeNodeTest, RemovingRootTakesLargestOfLeft)
{
    for (int v : {1, 2, 3})
        insert(v);
    Node* removed = erase(2);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(valueOf(removed), 2);
    // The links of a removed node are cleared, so it cannot lead back into the tree.
    EXPECT_EQ(removed->left(), nullptr);
    EXPECT_EQ(removed->right(), nullptr);
    EXPECT_EQ(valueOf(root), 1);
    EXPECT_EQ(valueOf(root->right()), 3);
    // With 1 in the place of 2 only a right child remains, and balance is right height minus left
    // height: 1 - 0 = 1.
    EXPECT_EQ(root->balance, 1);
    EXPECT_EQ(erase(7), nullptr);
}

TEST_F(AvlTreeNodeTest, EraseBesideBalancedTallerChildRotatesOnceAndStops)
{
    // 2 with left 1 and right 4 {3, 5}; removing 1 leaves 2 at +2 with a taller child of balance 0.
    for (int v : {2, 1, 4, 3, 5})
        insert(v);
    erase(1);
    // The left rotation lifts 4 and hands its child 3 to 2 as right child. The height is 3 before
    // and after, so nodes above would need no change. The left side of 4 is now one level taller,
    // hence -1.
    EXPECT_EQ(valueOf(root), 4);
    EXPECT_EQ(root->balance, -1);
    EXPECT_EQ(valueOf(root->left()), 2);
    EXPECT_EQ(root->left()->balance, 1);
    EXPECT_EQ(valueOf(root->left()->right()), 3);
}

TEST_F(AvlTreeNodeTest, IteratorsAndSeek)
{
    for (int v : {10, 20, 30})
        insert(v);
    Node::Iterator fw = Node::getFwIter(root);
    EXPECT_EQ(walk(fw), (std::vector<int>{10, 20, 30}));

    Node::Iterator end = Node::getFwIter(root);
    while (end.hasItems())
        end.getNext();
    try
    {
        end.getNext();
        FAIL() << "getNext at the end must raise";
    }
    catch (const IteratorNoMoreItems& e)
    {
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::AvlTreeNode<struct Corvane::AvlTreeNodeTraits>::Iterator::getNext");
    }
    EXPECT_THROW(end.peek(), IteratorNoMoreItems);

    struct Case
    {
        int key;
        int direction;
        std::vector<int> expected;
    };
    // Direction 0 walks upwards and 1 downwards. A missing key lands on its nearest neighbour in
    // the walking direction: 15 gives 20 upwards and 10 downwards. With no such neighbour the
    // iterator is empty.
    const Case cases[] = {
        {20, 1, {20, 10}}, {20, 0, {20, 30}}, {15, 0, {20, 30}},    {15, 1, {10}},
        {35, 0, {}},       {5, 1, {}},        {5, 0, {10, 20, 30}}, {35, 1, {30, 20, 10}},
    };
    for (const Case& c : cases)
    {
        Node::Iterator it(c.direction);
        // Starts as true so that a missing key has to clear it.
        bool found = true;
        Node::seek(it, root, ByValue{c.key}, &found);
        EXPECT_EQ(found, c.key % 10 == 0 && c.key >= 10 && c.key <= 30) << c.key;
        EXPECT_EQ(walk(it), c.expected) << "key " << c.key << " direction " << c.direction;
    }
}

TEST_F(AvlTreeNodeTest, CopyKeepsOrChangesDirection)
{
    for (int v : {1, 2, 3})
        insert(v);
    Node::Iterator it(1);
    Node::seek(it, root, ByValue{2});
    EXPECT_EQ(walk(Node::Iterator(it)), (std::vector<int>{2, 1}));
    // A second argument of 7 leaves the source's descending direction as it is, while 2 switches
    // the copy to ascending.
    EXPECT_EQ(walk(Node::Iterator(it, 7)), (std::vector<int>{2, 1}));
    EXPECT_EQ(walk(Node::Iterator(it, 2)), (std::vector<int>{2, 3}));
}

TEST_F(AvlTreeNodeTest, RemoveAtPathStandsOnReplacement)
{
    for (int v : {1, 2, 3})
        insert(v);
    Node::Iterator it(0);
    Node::seek(it, root, ByValue{2});
    bool done = false;
    root = Node::removeAtPath(root, it, done, 0);
    EXPECT_EQ(valueOf(root), 1);
    EXPECT_EQ(valueOf(root->right()), 3);
    EXPECT_EQ(root->balance, 1);
    // The iterator is moved to the node that took the removed place, here 1, and not to the
    // successor 3. A caller removing while walking upwards therefore meets 1 again.
    EXPECT_EQ(walk(it), (std::vector<int>{1, 3}));
}

TEST_F(AvlTreeNodeTest, InsertPathFollowsChildLinksAfterRotations)
{
    // Every insertion order that rotates: the returned path must be root-to-node.
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3},          {3, 2, 1},          {3, 1, 2},
        {1, 3, 2},          {5, 3, 8, 1, 4, 2}, {5, 3, 8, 1, 4, 0},
        {5, 2, 8, 1, 3, 4}, {5, 2, 8, 9, 7, 6}, {4, 2, 6, 1, 3, 5, 7, 8, 9, 10},
    };
    for (const auto& order : orders)
    {
        // Destroys the nodes of the previous order, so root must be reset before it is used again.
        nodes.clear();
        root = nullptr;
        for (int v : order)
        {
            Node::Iterator it;
            ASSERT_NE(insert(v, &it), nullptr);
            ASSERT_GT(it.depth, 0);
            EXPECT_EQ(it.path[0], root);
            // A path recorded on the way down goes stale when a rotation follows. In 5, 2, 8, 1,
            // 3, 4 the last node is reached through 5, 2, 3, but after the double rotation 3 is on
            // top and the true path is 3, 5, 4.
            for (unsigned i = 1; i < it.depth; ++i)
                EXPECT_TRUE(it.path[i - 1]->left() == it.path[i] || it.path[i - 1]->right() == it.path[i]);
            EXPECT_EQ(valueOf(it.peek()), v);
            std::vector<int> after = walk(it);
            std::vector<int> expected;
            Node::Iterator all = Node::getFwIter(root);
            while (all.hasItems())
            {
                int x = valueOf(all.getNext());
                if (x >= v)
                    expected.push_back(x);
            }
            EXPECT_EQ(after, expected);
        }
    }
}

TEST_F(AvlTreeNodeTest, DestroySubtreeIsPostOrder)
{
    for (int v : {4, 2, 6, 1, 3})
        insert(v);
    std::vector<int> order;
    auto destroyer = [&order](Node* n) { order.push_back(valueOf(n)); };
    // Both children are handed over before their parent, so the callback may release a node
    // without cutting off links that are still needed.
    Node::destroySubtree(root, destroyer);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 6, 4}));
}

} // namespace
