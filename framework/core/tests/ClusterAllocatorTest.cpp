// Cluster allocator: cluster growth, slot reuse, the spare cluster, alignment, bad and double frees, the
// leak check at destruction, and the factory ring that shares one allocator.
#include "framework/core/ClusterAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/AllocatorLimitException.h"
#include "framework/core/ClusterFactory.h"
#include "framework/core/InvalidParamException.h"
#include "framework/core/MemoryLeakException.h"
#include "framework/core/String.h"

using namespace Corvane;
using ClusterAllocator::Allocator;
using ClusterAllocator::Core;

namespace
{

// Block source that records what it hands out and can refuse blocks above a size.
struct CountingSource : IRuntimeAlloc
{
    // Static because the allocator makes its own source from the template argument, so a test has
    // no instance to ask. Shared state also means that every test must start from reset.
    static inline std::vector<std::size_t> allocated;
    static inline std::vector<std::size_t> released;
    static inline std::size_t limit = SIZE_MAX;

    using IRuntimeAlloc::alloc;
    void* alloc(std::size_t size) override
    {
        // Refuses before recording, so allocated lists granted blocks only and a failed attempt
        // leaves no trace in it.
        if (size > limit)
            throw AllocatorLimitException(CORVANE_LOC("CountingSource::alloc"), size, limit, typeid(*this));
        allocated.push_back(size);
        return ::operator new(size);
    }
    void dealloc(void* block, std::size_t size) override
    {
        released.push_back(size);
        ::operator delete(block);
    }
    static void reset()
    {
        allocated.clear();
        released.clear();
        limit = SIZE_MAX;
    }
};

constexpr std::size_t blockBytes(std::size_t slots, std::size_t n)
{
    // Expected sizes come from the allocator's own formula, so the tests compare slot counts and
    // do not depend on the layout of a cluster.
    return Core::blockSizeFor(slots, n);
}

class ClusterAllocatorTest : public ::testing::Test
{
protected:
    // Clears the lists and the limit left by the test before.
    void SetUp() override { CountingSource::reset(); }
};

TEST_F(ClusterAllocatorTest, ClustersGrowOneSlotAtATime)
{
    Allocator<20, AvlTreeNodeTraits, CountingSource> a;
    // p1 fills the 1-slot cluster, p2 and p3 the 2-slot one, and p4 opens the 3-slot one. Four
    // slots therefore cost three blocks.
    void* p1 = a.alloc();
    void* p2 = a.alloc();
    void* p3 = a.alloc();
    void* p4 = a.alloc();
    EXPECT_EQ(CountingSource::allocated,
              (std::vector<std::size_t>{blockBytes(1, 20), blockBytes(2, 20), blockBytes(3, 20)}));
    // p2 and p3 are neighbours in one cluster, handed out in rising address order, so they lie
    // exactly one stride apart.
    EXPECT_EQ(static_cast<char*>(p3) - static_cast<char*>(p2),
              static_cast<std::ptrdiff_t>(Core::strideFor(20)));
    EXPECT_EQ(a.getFullTree().count, 2u); // the 1-slot and the 2-slot cluster
    EXPECT_EQ(a.getFreeTree().count, 1u); // the 3-slot cluster, one slot used
    EXPECT_EQ(a.getSlotsPerNewCluster(), 4);
    EXPECT_EQ(a.getUsedSlots(), 4u);
    // Each slot has to go back before the allocator does, or its destructor would raise a leak
    // exception.
    for (void* p : {p1, p2, p3, p4})
        EXPECT_TRUE(a.free(p));
    EXPECT_EQ(a.getUsedSlots(), 0u);
}

TEST_F(ClusterAllocatorTest, SlotsAreSixteenByteAligned)
{
    auto check = [](auto& a, std::size_t n)
    {
        std::vector<void*> slots;
        slots.reserve(40);
        // With clusters growing by one slot, 36 slots fill the clusters of 1 to 8 and the last 4
        // open one of 9. Alignment is thus checked at the first slot of many blocks and at many
        // strides.
        for (int i = 0; i < 40; ++i)
            slots.push_back(a.alloc());
        for (void* p : slots)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << "slot size " << n;
        for (void* p : slots)
            EXPECT_TRUE(a.free(p));
    };
    Allocator<1> a1;
    check(a1, 1);
    Allocator<8> a8;
    check(a8, 8);
    Allocator<20> a20;
    check(a20, 20);
    Allocator<28> a28;
    check(a28, 28);
    Allocator<48> a48;
    check(a48, 48);
    Allocator<220> a220;
    check(a220, 220);
}

TEST_F(ClusterAllocatorTest, FreedSlotIsReusedFromTheSpare)
{
    Allocator<32, AvlTreeNodeTraits, CountingSource> a;
    // This slot is the whole first cluster, so freeing it empties the cluster, which is kept as
    // the spare. The next allocation gets the same address without asking the source for a second
    // block.
    void* p = a.alloc();
    ASSERT_TRUE(a.free(p));
    EXPECT_NE(a.getSpare(), nullptr);
    EXPECT_EQ(a.alloc(), p);
    EXPECT_EQ(CountingSource::allocated.size(), 1u);
    // Last freed, first reused inside one cluster.
    void* q = a.alloc();
    // p occupies the 1-slot cluster, so q and r share the 2-slot one. Freeing q leaves r in use,
    // and the cluster stays out of the spare's role.
    void* r = a.alloc();
    ASSERT_TRUE(a.free(q));
    EXPECT_EQ(a.alloc(), q);
    for (void* s : {p, q, r})
        EXPECT_TRUE(a.free(s));
}

TEST_F(ClusterAllocatorTest, OnlyTheLastEmptiedClusterIsKept)
{
    Allocator<16, AvlTreeNodeTraits, CountingSource> a;
    void* c1 = a.alloc();  // cluster of 1
    void* c2a = a.alloc(); // cluster of 2
    void* c2b = a.alloc();
    ASSERT_TRUE(a.free(c1)); // cluster 1 becomes the spare
    EXPECT_TRUE(CountingSource::released.empty());
    ASSERT_TRUE(a.free(c2a));
    ASSERT_TRUE(a.free(c2b)); // cluster 2 becomes the spare, cluster 1 goes back
    EXPECT_EQ(CountingSource::released, (std::vector<std::size_t>{blockBytes(1, 16)}));
    // The spare belongs to neither tree, so both counts are zero although one block is still held.
    EXPECT_EQ(a.getFullTree().count + a.getFreeTree().count, 0u);
}

TEST_F(ClusterAllocatorTest, ForeignAndMisalignedPointersAreRefused)
{
    Allocator<24> a;
    auto* p = static_cast<unsigned char*>(a.alloc());
    int local = 0;
    // An address inside the block but not at the start of a slot is refused just like one from no
    // cluster. Refusal is a false result, not an exception, and leaves the used count alone.
    EXPECT_FALSE(a.free(p + 4));
    EXPECT_FALSE(a.free(&local));
    EXPECT_FALSE(a.free(nullptr));
    EXPECT_EQ(a.getUsedSlots(), 1u);
    EXPECT_TRUE(a.free(p));
}

TEST_F(ClusterAllocatorTest, DoubleFreeRaisesAndKeepsTheChain)
{
    Allocator<24> a;
    std::vector<void*> slots;
    slots.reserve(6);
    // Six slots fill the clusters of 1, 2 and 3: slot 0, slots 1 and 2, slots 3 to 5. The two
    // frees below therefore hit different clusters, and each cluster keeps a slot in use.
    for (int i = 0; i < 6; ++i)
        slots.push_back(a.alloc());
    ASSERT_TRUE(a.free(slots[4]));
    // A slot that is already free raises, while a pointer the allocator does not know only returns
    // false.
    EXPECT_THROW(a.free(slots[4]), InvalidParamException);
    ASSERT_TRUE(a.free(slots[1]));
    EXPECT_THROW(a.free(slots[1]), InvalidParamException);
    // The free chain is intact: the next allocations hand out distinct slots that were free.
    void* x = a.alloc();
    void* y = a.alloc();
    // Only two slots were free, so the third allocation needs a new cluster. Had a second free put
    // a slot into the chain twice, two of these pointers would be equal and the set would hold
    // fewer than seven.
    void* z = a.alloc();
    EXPECT_EQ(x, slots[1]);
    std::set<void*> distinct{x, y, z, slots[0], slots[2], slots[3], slots[5]};
    EXPECT_EQ(distinct.size(), 7u);
    for (void* p : distinct)
        EXPECT_TRUE(a.free(p));
    EXPECT_EQ(a.getUsedSlots(), 0u);
}

TEST_F(ClusterAllocatorTest, AllocatorLimitShrinksTheClusters)
{
    // Exactly three slots fit under the limit. The request for a 4-slot cluster is refused, and
    // the allocator falls back to three slots and stays there: 1 + 2 + 3 + 3 + 3 gives the 12
    // slots.
    CountingSource::limit = blockBytes(3, 20);
    Allocator<20, AvlTreeNodeTraits, CountingSource> a;
    std::vector<void*> slots;
    slots.reserve(12);
    for (int i = 0; i < 12; ++i)
        slots.push_back(a.alloc()); // clusters of 1, 2, 3, 3, 3
    EXPECT_EQ(CountingSource::allocated,
              (std::vector<std::size_t>{blockBytes(1, 20), blockBytes(2, 20), blockBytes(3, 20),
                                        blockBytes(3, 20), blockBytes(3, 20)}));
    EXPECT_EQ(a.getSlotsPerNewCluster(), 3);
    for (void* p : slots)
        a.free(p);

    // One byte less than the smallest cluster needs, so there is nothing left to shrink to and the
    // source's exception reaches the caller.
    CountingSource::limit = blockBytes(1, 20) - 1;
    Allocator<20, AvlTreeNodeTraits, CountingSource> none;
    EXPECT_THROW(none.alloc(), AllocatorLimitException);
}

TEST_F(ClusterAllocatorTest, LeakedSlotsAreListedAtDestruction)
{
    // Made with new so that the destructor runs inside the try block, where its exception can be
    // caught.
    auto* a = new Allocator<20>();
    void* p1 = a->alloc(); // cluster of 1 (full)
    void* p2 = a->alloc(); // cluster of 2
    void* p3 = a->alloc(); //   now full
    void* p4 = a->alloc(); // cluster of 3 (has free slots)
    // After both frees the 2-slot cluster is empty, and its slots must not be reported. Only p1
    // and p4 are still out.
    a->free(p2);
    a->free(p3); // cluster of 2 is the spare
    try
    {
        delete a;
        FAIL() << "leaks must raise";
    }
    catch (const MemoryLeakException& e)
    {
        const MemoryLeakList& leaks = e.getLeaks();
        ASSERT_EQ(leaks.getCount(), 2u);
        EXPECT_EQ(leaks[0].address, reinterpret_cast<std::uintptr_t>(p1)); // full clusters first
        EXPECT_EQ(leaks[1].address, reinterpret_cast<std::uintptr_t>(p4));
        for (std::size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(leaks[i].size, 20u);
            EXPECT_EQ(leaks[i].id, 0u);
        }
        // The location names the slot size and the traits and factory types, so a report tells
        // which allocator leaked.
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::ClusterAllocator::Allocator<20,struct Corvane::AvlTreeNodeTraits,class "
                     "Corvane::StdFactory>::~Allocator");
        char hex[32];
        std::snprintf(hex, sizeof hex, "Addr: 0x%llX, size: 20, id: 0",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p4)));
        const String msg = e.getOwnMessage();
        std::wstring wide(msg.getData(), msg.getLength());
        // The text is plain ASCII, so widening it character by character gives the same text to
        // search for.
        EXPECT_NE(wide.find(std::wstring(hex, hex + std::strlen(hex))), std::wstring::npos);
    }
}

TEST_F(ClusterAllocatorTest, NoLeakCheckWhileAnotherExceptionUnwinds)
{
    struct Holder
    {
        Allocator<20>* a = new Allocator<20>();
        // Destructors are noexcept by default, and a leak exception leaving this one would then
        // end the process whether or not another exception was under way.
        ~Holder() noexcept(false) { delete a; }
    };
    try
    {
        Holder h;
        // The slot is never given back, so the destructor meets a real leak while "first" unwinds.
        // Raising a second exception there would end the process; the leak goes unreported and
        // "first" arrives.
        h.a->alloc();
        throw std::runtime_error("first");
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "first");
    }
    Allocator<20> clean;
    clean.free(clean.alloc());
}

struct Throwing
{
    int v;
    explicit Throwing(int value) : v(value)
    {
        if (value < 0)
            throw std::runtime_error("negative");
    }
};

TEST_F(ClusterAllocatorTest, FactoryRingSharesOneAllocator)
{
    using Factory = ClusterFactory<StdFactory, CFTraits>;
    {
        Factory unused;
    } // never allocated: nothing to destroy

    // Both factories are made with new so that the test decides which of them goes last.
    auto* first = new Factory;
    int* x = first->create<int>(7);
    auto* second = new Factory(*first);
    EXPECT_EQ(second->getAllocator(), first->getAllocator());
    int* y = second->create<int>(8);
    delete first; // not the last copy: the allocator stays
    EXPECT_EQ(*x, 7);
    // A slot may be given back through a different factory than the one that created it, even
    // after that one is gone.
    second->destroy(x);
    second->destroy(y);
    EXPECT_EQ(second->getAllocator()->getUsedSlots(), 0u);

    // A throwing constructor gives its slot back.
    EXPECT_THROW(second->create<Throwing>(-1), std::runtime_error);
    EXPECT_EQ(second->getAllocator()->getUsedSlots(), 0u);
    Throwing* leaked = second->create<Throwing>(1);
    // This is the last member of the ring, so it takes the allocator with it, and the leak
    // exception leaves through the factory's destructor.
    EXPECT_THROW(delete second, MemoryLeakException);
    (void)leaked;
}

TEST_F(ClusterAllocatorTest, AllocatorMadeLaterIsSharedByEveryMember)
{
    using Factory = ClusterFactory<StdFactory, CFTraits>;
    Factory a;
    Factory b(a);
    Factory c(b);
    EXPECT_EQ(a.getAllocator(), nullptr);
    // The copies were taken while there was no allocator to copy. The one made here through c must
    // still reach a and b, or a could not take back what c created.
    double* d = c.create<double>(1.5);
    EXPECT_NE(a.getAllocator(), nullptr);
    EXPECT_EQ(a.getAllocator(), b.getAllocator());
    EXPECT_EQ(b.getAllocator(), c.getAllocator());
    a.destroy(d);
}

} // namespace
