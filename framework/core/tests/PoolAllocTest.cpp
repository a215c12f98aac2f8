/*
 * Checks a pool that keeps freed blocks on a last-in, first-out list, and the list itself. A freed
 * block serves a later request if it is large enough; otherwise it drops out and a new block is
 * made, sized by the largest request so far. Misaligned pointers must raise without changing the
 * list. The last test lets four threads take and return blocks of one pool, each stamping its
 * blocks with its own number, so that a block given to two holders shows up as a wrong stamp.
 */
#include "framework/core/PoolAlloc.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/InvalidParamException.h"

using namespace Corvane;

namespace
{

// The list chains items through next; payload stands for data of the owner.
struct Item
{
    std::uint64_t payload;
    Item* next;
};

std::size_t storedSize(void* p)
{
    return PoolAlloc::blockSize(p);
}

} // namespace

TEST(PoolAllocTest, SmallRequestGetsRoomForTheLink)
{
    PoolAlloc pool;
    void* p = pool.alloc(1);
    // A free block stores the link to the next one in its own memory, so even one byte is rounded
    // up to the size of a pointer.
    EXPECT_EQ(storedSize(p), sizeof(void*));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void*), 0u);
    pool.dealloc(p, 1);
}

TEST(PoolAllocTest, FreedBlockIsReusedWhenItFits)
{
    PoolAlloc pool;
    void* big = pool.alloc(32);
    pool.dealloc(big, 32);
    void* again = pool.alloc(16);
    EXPECT_EQ(again, big);
    // A block keeps the size it was made with, although the new holder asked for just 16.
    EXPECT_EQ(storedSize(again), 32u);
    pool.dealloc(again, 16);
}

TEST(PoolAllocTest, TooSmallBlockIsNotHandedOutAgain)
{
    PoolAlloc pool;
    void* small = pool.alloc(16);
    pool.dealloc(small, 16);
    // The 16-byte block is on top of the list but cannot hold 32 bytes, so it is dropped instead
    // of being put back.
    void* big = pool.alloc(32);
    EXPECT_NE(big, small);
    EXPECT_EQ(storedSize(big), 32u);
    // The free list is empty now: new blocks have the largest size asked so far.
    void* next = pool.alloc(8);
    EXPECT_NE(next, small);
    EXPECT_EQ(storedSize(next), 32u);
    pool.dealloc(big, 32);
    pool.dealloc(next, 8);
    // Both come back, last in first out; the 16-byte block never does.
    EXPECT_EQ(pool.alloc(4), next);
    EXPECT_EQ(pool.alloc(4), big);
    EXPECT_NE(pool.alloc(4), small);
}

TEST(PoolAllocTest, ClonesOwnerThroughInterface)
{
    PoolAlloc pool;
    IRuntimeAlloc& alloc = pool;
    IRuntimeAlloc* owner = nullptr;
    // owner is set by the call and names the allocator that must take the block back, which need
    // not be known to the caller beforehand.
    void* p = alloc.alloc(24, owner);
    EXPECT_EQ(owner, &pool);
    EXPECT_EQ(alloc.getAllocKind(), 0u);
    owner->dealloc(p, 24);
}

TEST(PoolAllocTest, HugeRequestRaisesAndKeepsTheLargestSize)
{
    PoolAlloc pool;
    void* p = pool.alloc(40);
    pool.dealloc(p, 40);
    // Had this size been recorded before the allocation failed, later new blocks would be
    // requested at that size and fail as well.
    EXPECT_THROW(pool.alloc(static_cast<std::size_t>(-1)), std::bad_alloc);
    // The refused size never became the size of new blocks.
    void* q = pool.alloc(8);
    EXPECT_EQ(PoolAlloc::blockSize(q), 40u);
    pool.dealloc(q, 8);
}

TEST(PoolAllocTest, MisalignedBlockIsRefused)
{
    PoolAlloc pool;
    char* p = static_cast<char*>(pool.alloc(16));
    try
    {
        pool.dealloc(p + 1, 16);
        FAIL() << "no exception";
    }
    catch (const InvalidParamException& e)
    {
        EXPECT_EQ(e.getParamNr(), 1u);
        EXPECT_EQ(std::wstring(e.getText().cStr()), L"Item must be aligned");
        // The expected text contains the template arguments, so renaming Block or changing the
        // alignment of 8 means changing this line too.
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::SList<struct Corvane::PoolAlloc::Block,8>::ptrToCookie");
    }
    // Nothing was linked: the good block still goes back and comes out again.
    pool.dealloc(p, 16);
    EXPECT_EQ(pool.alloc(16), p);
    pool.dealloc(p, 16);
}

TEST(SListTest, PushAndPopAreLastInFirstOut)
{
    alignas(8) Item items[3] = {};
    SList<Item, 8> list;
    EXPECT_TRUE(list.isEmpty());
    for (Item& item : items)
        list.push(&item);
    EXPECT_EQ(list.pop(), &items[2]);
    EXPECT_EQ(list.pop(), &items[1]);
    // Pushing an item again right after popping it must give it a fresh link: the list goes from
    // item 0 alone to item 2 in front of item 0.
    list.push(&items[2]);
    EXPECT_EQ(list.pop(), &items[2]);
    EXPECT_EQ(list.pop(), &items[0]);
    EXPECT_EQ(list.pop(), nullptr);
    EXPECT_TRUE(list.isEmpty());
}

TEST(SListTest, WorksInMemoryAlignedToEightOnly)
{
    // The array starts on a multiple of 16, so space + 8 is aligned to 8 but not to 16. The extra
    // 16 bytes leave room for that shift.
    alignas(16) unsigned char space[sizeof(PoolAlloc) + 16];
    auto* pool = new (space + 8) PoolAlloc;
    void* a = pool->alloc(8);
    void* b = pool->alloc(8);
    pool->dealloc(a, 8);
    pool->dealloc(b, 8);
    EXPECT_EQ(pool->alloc(8), b);
    EXPECT_EQ(pool->alloc(8), a);
    pool->dealloc(a, 8);
    pool->dealloc(b, 8);
    // The pool was built by placement new in a plain array, so nothing else would run its
    // destructor.
    pool->~PoolAlloc();
}

TEST(SListTest, MisalignedPushRaisesAndLeavesListAlone)
{
    alignas(16) unsigned char raw[64] = {};
    alignas(8) Item good{};
    SList<Item, 8> list;
    list.push(&good);
    // The offsets 4 and 12 are aligned for 4 bytes but not for 8; 1 is not aligned at all.
    for (int offset : {1, 4, 12})
    {
        SCOPED_TRACE(offset);
        Item* bad = reinterpret_cast<Item*>(raw + offset);
        try
        {
            list.push(bad);
            FAIL() << "no exception";
        }
        catch (const InvalidParamException& e)
        {
            EXPECT_EQ(e.getParamNr(), 1u);
            EXPECT_EQ(std::wstring(e.getText().cStr()), L"Item must be aligned");
        }
    }
    EXPECT_EQ(list.pop(), &good);
    EXPECT_EQ(list.pop(), nullptr);
}

TEST(SListTest, CorruptedLinkRaises)
{
    alignas(8) Item item{};
    SList<Item, 8> list;
    list.push(&item);
    // Two bytes off, the link can no longer be a valid item. pop() has to notice this before it
    // moves the head, so that repairing the link makes the same item come out below.
    item.next = reinterpret_cast<Item*>(reinterpret_cast<std::uintptr_t>(&item) + 2);
    EXPECT_THROW(list.pop(), InvalidParamException);
    item.next = nullptr;
    EXPECT_EQ(list.pop(), &item);
}

TEST(SListTest, PopOfEmptyListDoesNotWriteTheHead)
{
    // The list lives in a read-only page: any write to its head would fault.
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(page, nullptr);
    // Constructing the list writes its head, so this must happen before the page becomes
    // read-only.
    auto* list = new (page) SList<Item, 8>();
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &old));
    EXPECT_EQ(list->pop(), nullptr);
    EXPECT_EQ(list->pop(), nullptr);
    // MEM_RELEASE frees the whole reservation and requires a size of 0.
    VirtualFree(page, 0, MEM_RELEASE);
}

namespace
{

constexpr int stressThreads = 4;
constexpr int roundsPerThread = 100000;

// The threads only count what goes wrong; the test checks the counters after waiting for them.
struct StressShared
{
    PoolAlloc pool;
    std::atomic<int> started{0};
    std::atomic<long> clashes{0};
    std::atomic<long> shortBlocks{0};
    std::atomic<long> raised{0};
};

struct StressArgs
{
    StressShared* shared;
    unsigned id;
};

void stressRounds(StressArgs* args);

// An exception that left a thread function would end the process, so it is counted here and the
// thread returns normally.
DWORD WINAPI stressThread(void* param)
{
    auto* args = static_cast<StressArgs*>(param);
    try
    {
        stressRounds(args);
    }
    catch (...)
    {
        // A corrupted list shows up as a misaligned link.
        args->shared->raised.fetch_add(1);
    }
    return 0;
}

void stressRounds(StressArgs* args)
{
    StressShared& s = *args->shared;
    s.started.fetch_add(1);
    // Spins until the last thread has arrived, so that the rounds overlap and the threads really
    // compete for the pool.
    while (s.started.load() < stressThreads)
    {
    }
    constexpr int held = 3;
    // A block stays with its thread for three rounds: the one taken in round 2 sits in slot 2 and
    // is checked and returned in round 5.
    std::uint64_t* blocks[held] = {};
    std::size_t sizes[held] = {};
    for (int round = 0; round < roundsPerThread; ++round)
    {
        const int slot = round % held;
        if (blocks[slot])
        {
            // Every word still carries this thread's stamp for this block: nobody else had it.
            const std::uint64_t stamp = (std::uint64_t(args->id) << 32) | std::uint32_t(round - held);
            // Just the requested words were stamped, so a larger block is not checked beyond them.
            for (std::size_t w = 0; w < sizes[slot] / 8; ++w)
                if (blocks[slot][w] != stamp)
                {
                    s.clashes.fetch_add(1);
                    break;
                }
            s.pool.dealloc(blocks[slot], sizes[slot]);
        }
        // Sizes run from 8 to 48 bytes and are shifted by the thread number: thread 1 asks for 16
        // in round 0 and for 8 in round 5. The mix makes threads meet blocks that are too small
        // for them.
        const std::size_t size = std::size_t{8} * (1 + (round + args->id) % 6);
        auto* p = static_cast<std::uint64_t*>(s.pool.alloc(size));
        if (PoolAlloc::blockSize(p) < size)
            s.shortBlocks.fetch_add(1);
        // Thread number in the high half, round in the low half: thread 1 in round 5 writes
        // 0x0000000100000005. No two blocks of the run share a stamp.
        const std::uint64_t stamp = (std::uint64_t(args->id) << 32) | std::uint32_t(round);
        for (std::size_t w = 0; w < size / 8; ++w)
            p[w] = stamp;
        blocks[slot] = p;
        sizes[slot] = size;
    }
    for (int slot = 0; slot < held; ++slot)
        if (blocks[slot])
            s.pool.dealloc(blocks[slot], sizes[slot]);
}

} // namespace

TEST(PoolAllocTest, FourThreadsNeverShareABlock)
{
    StressShared shared;
    StressArgs args[stressThreads];
    HANDLE threads[stressThreads];
    for (int i = 0; i < stressThreads; ++i)
    {
        // Numbering from 1 means that no stamp is 0, so zeroed memory cannot pass as a stamped
        // block.
        args[i] = StressArgs{&shared, unsigned(i + 1)};
        threads[i] = CreateThread(nullptr, 0, stressThread, &args[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    // TRUE waits for all four threads, for at most two minutes. The shared data lives on this
    // stack frame, and the counters are final once WAIT_OBJECT_0 comes back.
    EXPECT_EQ(WaitForMultipleObjects(stressThreads, threads, TRUE, 120000), WAIT_OBJECT_0);
    for (HANDLE h : threads)
        CloseHandle(h);
    EXPECT_EQ(shared.clashes.load(), 0);
    EXPECT_EQ(shared.shortBlocks.load(), 0);
    EXPECT_EQ(shared.raised.load(), 0);
}
