// Thread-local storage: the index allocator, the two kinds of tables and the table of a started thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/core/AllocatorLimitException.h"
#include "framework/platform/TLSAllocator.h"
#include "framework/platform/TLSHooks.h"
#include "framework/platform/TLSTable.h"
#include "framework/platform/Thread.h"
#include "framework/platform/tests/RunMessage.h"

using namespace Corvane;
using CorvaneTest::runMessage;

namespace
{

TEST(TLSAllocatorTest, HandsOutFreedIndexesGreatestFirst)
{
    TLSAllocator a;
    EXPECT_EQ(a.maxIndex(), -1);
    EXPECT_EQ(a.alloc(), 0u);
    EXPECT_EQ(a.alloc(), 1u);
    EXPECT_EQ(a.alloc(), 2u);
    a.free(1);
    EXPECT_EQ(a.alloc(), 1u);
    a.free(2);
    EXPECT_EQ(a.maxIndex(), 1); // counter lowered to 2
    EXPECT_EQ(a.alloc(), 2u);
    EXPECT_EQ(a.alloc(), 3u);
    a.free(0);
    a.free(1);
    a.free(9); // never handed out: ignored
    EXPECT_EQ(a.alloc(), 1u);
    EXPECT_EQ(a.alloc(), 0u);
    EXPECT_EQ(a.alloc(), 4u);

    MTTLSAllocator guarded(a);
    EXPECT_EQ(guarded.maxIndex(), 4);
    guarded.free(4);
    EXPECT_EQ(a.maxIndex(), 3);
    EXPECT_EQ(guarded.alloc(), 4u);
}

// Logs deletions as "value,".
struct LogDeleter : IThreadVarDelete
{
    std::string log;
    void deleteValue(void* value) override
    {
        log += std::to_string(reinterpret_cast<std::intptr_t>(value)) + ",";
    }
};

void* v(std::intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

TEST(TLSTableTest, SetRemoveClearDeleteThroughTheirDeleters)
{
    LogDeleter del;
    {
        TLSTable<StdAlloc> table;
        table.set(5, nullptr, nullptr); // nothing beyond the table
        EXPECT_EQ(table.getCount(), 0u);
        EXPECT_EQ(table.get(100), nullptr);
        table.set(2, v(20), &del);
        EXPECT_EQ(table.getCount(), 3u);
        EXPECT_EQ(table.get(2), v(20));
        EXPECT_EQ(table.get(1), nullptr);
        table.set(2, v(21), &del); // the old value goes
        EXPECT_EQ(del.log, "20,");
        table.set(0, v(1), nullptr);
        table.set(7, v(70), &del);
        table.remove(2);
        EXPECT_EQ(del.log, "20,21,");
        EXPECT_EQ(table.get(2), nullptr);
        table.remove(50);
        table.set(3, v(30), &del);

        struct Seen : ITLSTable::IVisitor
        {
            std::string log;
            void visit(std::uint32_t index, void* value, IThreadVarDelete*) override
            {
                if (value != nullptr)
                    log += std::to_string(index) + "=" +
                           std::to_string(reinterpret_cast<std::intptr_t>(value)) + ";";
            }
        } seen;
        table.clear(&seen);
        EXPECT_EQ(seen.log, "0=1;3=30;7=70;");
        EXPECT_EQ(del.log, "20,21,70,30,"); // last first
        EXPECT_EQ(table.getCount(), 0u);
        table.set(1, v(10), &del);
        table.set(4, v(40), &del);
    }
    EXPECT_EQ(del.log, "20,21,70,30,40,10,");
}

TEST(TLSTableTest, BlockTableCannotGrowPastItsBlock)
{
    TLSRecord block[3];
    TLSTable<InBlockAlloc> table(block, sizeof block);
    table.set(2, v(2), nullptr);
    EXPECT_EQ(table.get(2), v(2));
    EXPECT_THROW(table.set(3, v(3), nullptr), AllocatorLimitException);
    table.set(3, nullptr, nullptr); // nothing to store: no growth needed
    EXPECT_EQ(table.get(2), v(2));
}

TEST(ThreadTLSTest, StartedThreadHasItsOwnTableOnItsStack)
{
    Thread::current();
    static TLSSlot slot;
    int mine = 1;
    slot.set(&mine);
    Thread thread;
    std::atomic<void*> seenBefore{v(-1)};
    std::atomic<void*> seenAfter{v(-1)};
    std::atomic<bool> ownTable{false};
    thread.start(runMessage(
        [&]
        {
            seenBefore = slot.get();
            int theirs = 2;
            slot.set(&theirs);
            seenAfter = slot.get();
            ownTable = &getTLS() != &singleThreadTLS() &&
                       dynamic_cast<TLSTable<InBlockAlloc>*>(&getTLS()) != nullptr;
            slot.remove();
        }));
    thread.join();
    EXPECT_EQ(seenBefore, nullptr);
    EXPECT_NE(seenAfter, nullptr);
    EXPECT_TRUE(ownTable);
    EXPECT_EQ(slot.get(), &mine);
    slot.remove();
}

TEST(ThreadTLSTest, SlotAllocatedAfterTheThreadStartedHasNoRoomThere)
{
    Thread::current();
    std::atomic<bool> go{false};
    std::atomic<int> outcome{0};
    std::uint32_t late = 0;
    Thread thread;
    thread.start(runMessage(
        [&]
        {
            while (!go)
                Sleep(1);
            try
            {
                getTLS().set(late, v(1), nullptr);
                outcome = 1;
            }
            catch (const AllocatorLimitException&)
            {
                outcome = 2;
            }
            getTLS().get(late); // reading is harmless
        }));
    late = getTLSAllocator().alloc();
    go = true;
    thread.join();
    getTLSAllocator().free(late);
    EXPECT_EQ(outcome, 2);
}

TEST(ThreadTLSTest, ValuesOfAnEndingThreadAreDeletedLastFirst)
{
    Thread::current();
    static TLSSlot first;
    static TLSSlot second;
    LogDeleter del;
    Thread thread;
    thread.start(runMessage(
        [&]
        {
            first.set(v(1), &del);
            second.set(v(2), &del);
        }));
    thread.join();
    EXPECT_EQ(del.log, "2,1,");
}

} // namespace
