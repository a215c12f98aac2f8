// Waiting machinery: deadlines across the tick-count wrap, the recursive lock, sync points, gates and
// notifiers, with real threads where the order of wake-ups matters.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "framework/core/InvalidParamException.h"
#include "framework/core/MessageImpl.h"
#include "framework/platform/Deadline.h"
#include "framework/platform/Gate.h"
#include "framework/platform/Notifier.h"
#include "framework/platform/RecursiveLock.h"
#include "framework/platform/SyncPt.h"
#include "framework/platform/Thread.h"
#include "framework/platform/tests/RunMessage.h"

using namespace Corvane;
using CorvaneTest::runMessage;

namespace
{

// The tests climb from plain deadline arithmetic to the lock, then to slots queued on a SyncPt, a
// Gate and finally a Notifier. A WaitSlot carries a waker and a value: a sync point queues the
// slot, and signalling it takes it out of the queue and passes the value to wakeUp. Some tests
// drive slots by hand and read slotState, others block real threads in SyncPt::wait and collect
// results in atomics. Thread bodies capture the test's locals by reference, so final results are
// read after join.
struct DeadlineCase
{
    std::uint32_t now;
    std::int32_t timeout;
    // Serves twice: as the result expected from makeDeadlineAt and as the input to timeLeftAt.
    Deadline deadline;
    // May be numerically below now and still be later: from 0xFFFFFFF0 to 0x5 is 21 ticks, which
    // leaves 11 (0xB) of a timeout of 32.
    std::uint32_t laterNow;
    std::uint32_t left;
};

TEST(DeadlineTest, TimeLeftUsesTheSignedDifference)
{
    // The difference deadline - laterNow is read as signed, so 1050 - 5000 is negative and gives
    // 0, while 0x10 - 0xFFFFFFFE wraps to 0x12 and counts as time left. In the row starting at
    // 0xFFFFFFFE the sum would be 0xFFFFFFFF, the value of noDeadline, so the deadline moves on to
    // 0 and 2 ticks are left instead of 1.
    const DeadlineCase cases[] = {
        {1000, 50, 1050, 1000, 50},
        {1000, 50, 1050, 1049, 1},
        {1000, 50, 1050, 1050, 0},
        {1000, 50, 1050, 5000, 0},                    // long past
        {0xFFFFFFF0u, 0x20, 0x10, 0xFFFFFFF0u, 0x20}, // deadline beyond the wrap
        {0xFFFFFFF0u, 0x20, 0x10, 0xFFFFFFFEu, 0x12},
        {0xFFFFFFF0u, 0x20, 0x10, 0x5, 0xB},
        {0xFFFFFFF0u, 0x20, 0x10, 0x11, 0},    // passed after the wrap
        {0x10, 0x20, 0x30, 0xFFFFFFF0u, 0x40}, // now read before the wrap is still before
        {1000, -1, noDeadline, 1000, waitUnlimited},
        {0xFFFFFFFFu, 50, noDeadline, 0xFFFFFFFFu, waitUnlimited},
        {0xFFFFFFFEu, 1, 0, 0xFFFFFFFEu, 2}, // never lands on "no deadline"
        {1000, 0, 1000, 1000, 0},
    };
    for (const DeadlineCase& c : cases)
    {
        EXPECT_EQ(makeDeadlineAt(c.now, c.timeout), c.deadline) << c.now << " + " << c.timeout;
        EXPECT_EQ(timeLeftAt(c.deadline, c.laterNow), c.left) << c.deadline << " at " << c.laterNow;
    }
    // A current tick of 0xFFFFFFFF gives an unlimited wait even against a real deadline, in line
    // with the row where that tick and a timeout of 50 make noDeadline.
    EXPECT_EQ(timeLeftAt(1234, 0xFFFFFFFFu), waitUnlimited);
}

TEST(RecursiveLockTest, NestsForTheOwnerAndExcludesOthers)
{
    RecursiveLock lock;
    ASSERT_TRUE(lock.acquire());
    ASSERT_TRUE(lock.acquire());
    EXPECT_EQ(lock.getRecursion(), 2u);
    EXPECT_EQ(lock.getOwner(), GetCurrentThreadId());

    Thread other;
    std::atomic<int> result{-1};
    std::atomic<DWORD> waited{0};
    // The owner holds the lock two levels deep here, so this attempt has to run into its deadline.
    other.start(runMessage(
        [&]
        {
            const DWORD begin = GetTickCount();
            result = lock.acquire(makeDeadline(60)) ? 1 : 0;
            waited = GetTickCount() - begin;
        }));
    other.join();
    EXPECT_EQ(result, 0);
    // Allows less than the 60 ms asked for, because GetTickCount advances in steps of 10 to 16 ms.
    EXPECT_GE(waited, 50u);

    // The first release undoes one level and ownership stays; the second one frees the lock and
    // clears the owner to 0.
    lock.release();
    EXPECT_EQ(lock.getOwner(), GetCurrentThreadId());
    lock.release();
    EXPECT_EQ(lock.getOwner(), 0u);
    // The same Thread object is started a second time, which is possible once it has been joined.
    other.start(runMessage(
        [&]
        {
            result = lock.acquire(makeDeadline(1000)) ? 1 : 0;
            lock.release();
        }));
    other.join();
    EXPECT_EQ(result, 1);
}

TEST(RecursiveLockTest, CountsExactlyUnderContention)
{
    RecursiveLock lock;
    // Deliberately not atomic: the lock alone has to protect it.
    long counter = 0;
    Thread threads[4];
    for (Thread& t : threads)
        t.start(runMessage(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    RecursiveLock::Hold hold(lock);
                    RecursiveLock::Hold nested(lock);
                    // Read and write are kept apart, with a yield between them on every 256th
                    // round, so that a second thread inside the lock would overwrite an increment
                    // and leave the total below 4 * 20000.
                    const long seen = counter;
                    if ((i & 255) == 0)
                        Sleep(0);
                    counter = seen + 1;
                }
            }));
    for (Thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

// Records the values it was woken with.
struct Waker : IWaitingObject
{
    int wakeUps = 0;
    std::intptr_t last = 0;
    void wakeUp(std::intptr_t value) override
    {
        ++wakeUps;
        last = value;
    }
};

TEST(SyncPtTest, NotifyOneSignalsTheOldestSlot)
{
    SyncPt point;
    Waker wakers[3];
    WaitSlot slots[3];
    for (int i = 0; i < 3; ++i)
    {
        slots[i].waker = &wakers[i];
        // Values 10, 11 and 12 let the waker show which slot it was woken for.
        slots[i].value = 10 + i;
        point.add(slots[i]);
        EXPECT_EQ(slots[i].slotState, WaitSlot::waiting);
    }
    EXPECT_EQ(point.notifyOne(), &slots[0]);
    EXPECT_EQ(slots[0].slotState, WaitSlot::signalled);
    EXPECT_EQ(wakers[0].last, 10);
    EXPECT_EQ(wakers[1].wakeUps, 0);

    // With slot 2 withdrawn, the queue holds just slot 1, so the second notifyOne returns that one
    // and the third finds nothing. Removing an idle slot is harmless and returns false.
    EXPECT_TRUE(point.remove(slots[2]));
    EXPECT_EQ(slots[2].slotState, WaitSlot::idle);
    EXPECT_FALSE(point.remove(slots[2]));
    EXPECT_EQ(point.notifyOne(), &slots[1]);
    EXPECT_EQ(point.notifyOne(), nullptr);
    EXPECT_FALSE(point.notifyAll());
    EXPECT_EQ(wakers[2].wakeUps, 0);
}

TEST(SyncPtTest, AddingAWaitingSlotRaises)
{
    SyncPt point;
    Waker waker;
    WaitSlot slot;
    slot.waker = &waker;
    point.add(slot);
    try
    {
        point.add(slot);
        ADD_FAILURE() << "no exception";
    }
    catch (const InvalidParamException& e)
    {
        EXPECT_EQ(e.getText(), String(L"Already waiting"));
        EXPECT_STREQ(e.getLocation().function, "Corvane::SyncPt::add");
    }
    // The refused second add must leave the slot queued exactly once, hence a single wake-up.
    EXPECT_TRUE(point.notifyAll());
    EXPECT_EQ(waker.wakeUps, 1);
}

// A sync point that counts the slots queued on it, so a test knows when a waiter waits.
struct CountingSyncPt : SyncPt
{
    void add(WaitSlot& slot) override
    {
        // Queued first and counted afterwards, so a test that sees the new count knows the slot
        // can already be notified.
        SyncPt::add(slot);
        ++added;
    }
    std::atomic<int> added{0};
};

// Polls the condition for up to a minute (a loaded machine may take long to run a thread).
template <class Condition> bool within(Condition condition)
{
    // The unsigned difference from this start stays right when the tick count wraps during the
    // poll.
    const DWORD begin = GetTickCount();
    while (!condition())
    {
        if (GetTickCount() - begin > 60000)
            return false;
        Sleep(1);
    }
    return true;
}

TEST(SyncPtTest, ThreadsWokenInTheOrderTheyCame)
{
    CountingSyncPt point;
    std::atomic<int> order[3] = {};
    std::atomic<int> next{1};
    Thread threads[3];
    for (int i = 0; i < 3; ++i)
    {
        threads[i].start(runMessage(
            [&, i]
            {
                if (SyncPt::wait(point, makeDeadline(120000)))
                    order[i] = next++;
            }));
        // Starting the next thread only after this one is queued fixes the order of the queue.
        ASSERT_TRUE(within([&] { return point.added == i + 1; })) << "waiter " << i << " never queued";
    }
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(point.notifyOne(), nullptr);
        // next starts at 1 and each woken thread raises it by one, so it reads i + 2 after waiter
        // i. Waiting for that keeps two woken threads from racing for the same place in order.
        ASSERT_TRUE(within([&] { return next == i + 2; })) << "woken waiter " << i << " never ran";
    }
    for (Thread& t : threads)
        t.join();
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 3);
}

TEST(SyncPtTest, WaitEndsAtTheDeadlineWithoutSignal)
{
    SyncPt point;
    const DWORD begin = GetTickCount();
    EXPECT_FALSE(SyncPt::wait(point, makeDeadline(50)));
    // The margin below 50 covers the coarse steps of the tick count.
    EXPECT_GE(GetTickCount() - begin, 40u);
    EXPECT_FALSE(point.notifyAll()); // the slot was taken out
}

TEST(SyncPtTest, WaitOrFinishEndsOnTheFinishRequest)
{
    SyncPt point;
    Thread thread;
    std::atomic<int> result{-1};
    // Without a deadline, only a signal or the finish request can end this wait, and nobody
    // signals the point.
    thread.start(
        runMessage([&] { result = SyncPt::wait(point, noDeadline, SyncPt::waitSignalOrFinish) ? 1 : 0; }));
    Sleep(30);
    thread.finish();
    thread.join();
    EXPECT_EQ(result, 0);
}

TEST(GateTest, OpenGateSignalsAtOnceClosedGateQueues)
{
    Gate gate;
    Waker waker;
    WaitSlot slot;
    slot.waker = &waker;
    gate.add(slot);
    EXPECT_EQ(slot.slotState, WaitSlot::signalled);
    // A slot signalled by the open gate was never queued, so there is nothing to notify.
    EXPECT_FALSE(gate.notifyAll());

    gate.closeGate();
    WaitSlot queued;
    queued.waker = &waker;
    gate.add(queued);
    EXPECT_EQ(queued.slotState, WaitSlot::waiting);
    gate.openGate();
    EXPECT_EQ(queued.slotState, WaitSlot::signalled);
    // The one wake-up belongs to the queued slot; adding to an open gate sets the state without
    // calling the waker.
    EXPECT_EQ(waker.wakeUps, 1);
}

TEST(GateTest, OpeningReleasesEveryWaitingThread)
{
    // true makes the gate start closed, whereas the default one starts open.
    Gate gate(true);
    std::atomic<int> released{0};
    Thread threads[4];
    for (Thread& t : threads)
        t.start(runMessage(
            [&]
            {
                if (SyncPt::wait(gate, makeDeadline(10000)))
                    ++released;
            }));
    Sleep(50);
    EXPECT_EQ(released, 0);
    gate.openGate();
    for (Thread& t : threads)
        t.join();
    EXPECT_EQ(released, 4);
    EXPECT_TRUE(SyncPt::wait(gate, makeDeadline(0))); // open: signalled without waiting
}

TEST(NotifierTest, TellsWhichSyncPointSignalledFirst)
{
    SyncPt first;
    SyncPt second;
    Notifier notifier;
    // The notifier belongs to the thread that creates it, which is the one a signal wakes from
    // Thread::sleep.
    EXPECT_EQ(&notifier.getOwner(), &Thread::current());
    WaitSlot a;
    a.waker = &notifier;
    a.value = 1;
    WaitSlot b;
    b.waker = &notifier;
    b.value = 2;
    first.add(a);
    second.add(b);

    Thread signaller;
    signaller.start(runMessage(
        [&]
        {
            Sleep(30);
            second.notifyOne();
        }));
    // Woken through the notifier's owner before the deadline.
    EXPECT_FALSE(Thread::sleep(makeDeadline(60000)));
    signaller.join();
    EXPECT_TRUE(notifier.isSignalled());
    EXPECT_EQ(notifier.getValue(), 2);
    EXPECT_EQ(b.slotState, WaitSlot::signalled);
    EXPECT_EQ(a.slotState, WaitSlot::waiting);
    // The slot that was not signalled is still queued on first and has to be taken out by hand.
    EXPECT_TRUE(first.remove(a));
}

} // namespace
