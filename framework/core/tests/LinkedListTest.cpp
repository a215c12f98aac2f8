// Linked list over the heap factory and over a shared cluster factory.
#include "framework/core/LinkedList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framework/core/ClusterFactory.h"
#include "framework/core/IInterface.h"
#include "framework/core/MemoryLeakException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/StdFactory.h"

using namespace Corvane;

namespace
{

// getNext returns the current item and steps on, so the loop needs no increment.
template <class List> std::vector<int> items(const List& l)
{
    std::vector<int> out;
    for (auto it = l.getIterator(); it.hasItems();)
        out.push_back(it.getNext());
    return out;
}

// An empty fixture: the typed suite runs its tests once per factory, so both ways of allocating
// nodes must give the same list behaviour.
template <class Factory> class LinkedListTest : public ::testing::Test
{
};
using Factories = ::testing::Types<StdFactory, ClusterFactory<StdFactory, CFTraits>>;
TYPED_TEST_SUITE(LinkedListTest, Factories);

TYPED_TEST(LinkedListTest, QueueAndStackEnds)
{
    LinkedList<int, TypeParam> l;
    l.insertFirst(2);
    // With a single node, head and tail must be the same node, or the add that follows would link
    // to the wrong place.
    EXPECT_EQ(l.getHead(), l.getTail());
    l.add(3);
    l.add(4);
    l.insertFirst(1);
    EXPECT_EQ(items(l), (std::vector<int>{1, 2, 3, 4}));
    std::vector<int> dequeued;
    while (!l.isEmpty())
    {
        // getFirst leaves the item in the list, so eraseFirst must follow or the loop would not
        // end.
        dequeued.push_back(l.getFirst());
        l.eraseFirst();
    }
    EXPECT_EQ(dequeued, (std::vector<int>{1, 2, 3, 4}));
    // Erasing the last node has to reset the tail as well. A tail left behind would point at a
    // freed node, and the next add would link to it.
    EXPECT_EQ(l.getTail(), nullptr);
    l.eraseFirst(); // nothing on an empty list
    EXPECT_THROW(l.getFirst(), IteratorNoMoreItems);
}

TYPED_TEST(LinkedListTest, EraseAtKeepsTheTail)
{
    LinkedList<int, TypeParam> l;
    for (int v : {1, 2, 3})
        l.add(v);
    auto it = l.getIterator();
    it.getNext();
    it.getNext(); // stands on 3, after 2
    // Erasing the last node moves the tail back to 2 and returns an iterator at the end. The
    // add(4) below depends on that tail, since it must link 4 behind 2.
    auto next = l.eraseAt(it);
    EXPECT_FALSE(next.hasItems());
    EXPECT_EQ(l.getTail()->value, 2);
    l.add(4);
    EXPECT_EQ(items(l), (std::vector<int>{1, 2, 4}));

    // Erasing the head: the successor becomes the head.
    auto head = l.eraseAt(l.getIterator());
    EXPECT_EQ(head.peek(), 2);
    EXPECT_EQ(items(l), (std::vector<int>{2, 4}));

    LinkedList<int, TypeParam> one;
    one.add(9);
    one.eraseAt(one.getIterator());
    EXPECT_EQ(one.getHead(), nullptr);
    EXPECT_EQ(one.getTail(), nullptr);
}

TYPED_TEST(LinkedListTest, CopyHoldsValuesReversed)
{
    LinkedList<int, TypeParam> l;
    for (int v : {1, 2, 3})
        l.add(v);
    // Copying reverses the order: 1, 2, 3 becomes 3, 2, 1, and the old head value ends up at the
    // tail. Code that relies on item order must not pass the list through a copy.
    LinkedList<int, TypeParam> copy(l);
    EXPECT_EQ(items(copy), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(copy.getTail()->value, 1);
    LinkedList<int, TypeParam> assigned;
    assigned.add(7);
    // Assignment reverses in the same way and first drops what the target held, here the 7.
    assigned = l;
    EXPECT_EQ(items(assigned), (std::vector<int>{3, 2, 1}));
}

TEST(LinkedListIteratorTest, PastTheEndNamesTheList)
{
    LinkedList<int, ClusterFactory<StdFactory, CFTraits>> l;
    l.add(1);
    auto it = l.getIterator();
    EXPECT_EQ(it.getNext(), 1);
    try
    {
        it.getNext();
        FAIL() << "must raise";
    }
    catch (const IteratorNoMoreItems& e)
    {
        // The location text spells out the full list type, including the "class" and "struct"
        // keywords and the space in "> >", so renaming a type or changing a template argument
        // means changing this string.
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::LinkedList<int,class Corvane::ClusterFactory<class Corvane::StdFactory,struct "
                     "Corvane::CFTraits> >::Iterator::getNext");
        EXPECT_EQ(e.getType(), typeid(int));
    }
}

TEST(LinkedListIteratorTest, EmptyServiceListNamesItsType)
{
    LinkedList<IInterface*, StdFactory> services;
    try
    {
        services.getFirst();
        FAIL() << "must raise";
    }
    catch (const IteratorNoMoreItems& e)
    {
        // Here the list itself raises, so the name ends in getFirst with no Iterator part.
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::LinkedList<class Corvane::IInterface *,class Corvane::StdFactory>::getFirst");
        EXPECT_EQ(e.getType(), typeid(IInterface*));
    }
}

TEST(LinkedListIteratorTest, ClusterListCopySharesTheAllocator)
{
    using List = LinkedList<int, ClusterFactory<StdFactory, CFTraits>>;
    List a;
    a.add(1);
    List b(a);
    EXPECT_EQ(a.getFactory().getAllocator(), b.getFactory().getAllocator());
    // One node per list, both counted by the same allocator, which gives two used slots.
    EXPECT_EQ(a.getFactory().getAllocator()->getUsedSlots(), 2u);
}

} // namespace
