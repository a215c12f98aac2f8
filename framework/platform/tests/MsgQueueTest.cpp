// The message queue: order, urgent messages, linked messages, flushes, destruction, functors that raise,
// and many producers at once. The test's own thread is the consumer unless said otherwise.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/PoolAlloc.h"
#include "framework/platform/App.h"
#include "framework/platform/MsgQueue.h"
#include "framework/platform/Thread.h"
#include "framework/platform/tests/RunMessage.h"

using namespace Corvane;

namespace
{

// Counts the wake-ups and wakes the thread that made the queue (its consumer).
class TestQueue : public MsgQueue
{
public:
    explicit TestQueue(IRuntimeAlloc* allocator = nullptr) : MsgQueue(allocator), consumer(Thread::current())
    {
    }
    void notify() override
    {
        ++notified;
        consumer.wakeUp(0);
    }
    // Sleeps until at least n wake-ups were counted (a generous limit against a hang).
    bool waitForNotified(int n)
    {
        const Deadline limit = makeDeadline(60000);
        while (notified < n)
            if (Thread::sleep(limit))
                return notified >= n;
        return true;
    }

    std::atomic<int> notified{0};

private:
    Thread& consumer;
};

// A message on the test's stack that writes what happens to it: its name when run, "c" and "r" with the
// name when cancelled and released.
class LogMsg : public AbstractMsg
{
public:
    LogMsg(char name, std::string& log) : name(name), log(log) {}
    void run() override { log += name; }
    void cancel() override { log += std::string("c") + name; }
    void release() override { log += std::string("r") + name; }

private:
    char name;
    std::string& log;
};

void pumpAll(MsgQueue& queue)
{
    while (queue.pumpOne())
    {
    }
}

struct RecordingApp : App
{
    std::int32_t start(CmdLineItems) override { return 0; }
    void onThreadException(const Exception& exception) override
    {
        const String text = exception.getMessage();
        messages += std::wstring(text.getData(), text.getLength()) + L"\n";
    }
    std::wstring messages;
};

} // namespace

TEST(MsgQueueTest, RunsInPostedOrderWithUrgentOnesFirst)
{
    std::string log;
    LogMsg a('A', log), b('B', log), c('C', log), urgent('U', log);
    TestQueue queue;
    queue.post(&a);
    queue.post(&b);
    queue.post(&c);
    EXPECT_TRUE(queue.pumpOne());
    queue.postUrgent(&urgent); // B is pending
    pumpAll(queue);
    EXPECT_EQ(log, "ArAUrUBrBCrC");
    EXPECT_EQ(queue.notified, 4);
    EXPECT_FALSE(queue.pumpOne());
}

TEST(MsgQueueTest, ALinkedMessageIsNotPostedAgain)
{
    std::string log;
    LogMsg a('A', log), b('B', log);
    TestQueue queue;
    queue.post(&a);
    queue.post(&a); // the only one, last of its list
    queue.post(&b);
    queue.post(&a); // linked behind another
    queue.postUrgent(&b);
    queue.post(nullptr);
    EXPECT_EQ(queue.notified, 2);
    pumpAll(queue);
    EXPECT_EQ(log, "ArABrB");
    // Once released it is free again.
    queue.post(&a);
    pumpAll(queue);
    EXPECT_EQ(log, "ArABrBArA");
}

TEST(MsgQueueTest, FlushWithoutWaitTellsWhetherAnythingIsPending)
{
    std::string log;
    LogMsg a('A', log);
    TestQueue queue;
    EXPECT_TRUE(queue.flush(false));
    queue.post(&a);
    EXPECT_FALSE(queue.flush(false));
    pumpAll(queue);
    EXPECT_TRUE(queue.flush(false));
}

TEST(MsgQueueTest, FlushAndWaitDiscardsWhatIsPendingAndReturnsWhenDone)
{
    std::string log;
    LogMsg a('A', log), b('B', log), c('C', log);
    TestQueue queue;
    queue.post(&a);
    queue.post(&b);
    queue.post(&c);
    std::atomic<bool> returned{false};
    Thread producer;
    producer.start(CorvaneTest::runMessage(
        [&]
        {
            queue.flush(true);
            returned = true;
        }));
    ASSERT_TRUE(queue.waitForNotified(4)); // the flush message is in
    EXPECT_FALSE(returned);
    EXPECT_TRUE(queue.pumpOne());
    producer.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(log, "cArAcBrBcCrC");
    EXPECT_FALSE(queue.pumpOne());
}

TEST(MsgQueueTest, DestroyingTheQueueDiscardsWhatIsPending)
{
    std::string log;
    LogMsg a('A', log), b('B', log), urgent('U', log);
    std::atomic<int> livingFunctors{0};
    std::atomic<int> ran{0};
    {
        TestQueue queue;
        queue.post(&a);
        queue.post(&b);
        queue.postUrgent(&urgent);
        queue.execute(CorvaneTest::runMessage([&] { ++ran; }, &livingFunctors));
        EXPECT_EQ(livingFunctors, 1); // the queue's copy
    }
    EXPECT_EQ(log, "cUrUcArAcBrB");
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(livingFunctors, 0);
}

TEST(MsgQueueTest, AFunctorThatRaisesGoesToTheApplicationAndTheQueueGoesOn)
{
    RecordingApp app;
    PoolAlloc pool;
    std::atomic<int> ran{0};
    TestQueue queue(&pool);
    queue.execute(CorvaneTest::runMessage(
        [] { throw ErrorMessageException(CORVANE_LOC("test"), String(L"functor error")); }));
    queue.execute(CorvaneTest::runMessage([&] { ++ran; }));
    pumpAll(queue);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(app.messages, L"functor error\n");
}

TEST(MsgQueueTest, ManyProducersLoseAndRepeatNothing)
{
    // Six producers post in order; a seventh posts urgent messages, which pass the others in front.
    constexpr int producers = 6;
    constexpr int perProducer = 20000;
    constexpr int urgentCount = 20000;
    PoolAlloc pool;
    TestQueue queue(&pool);
    std::vector<int> next(producers, 0);
    std::atomic<int> outOfOrder{0};
    std::atomic<int> received{0};
    std::atomic<int> urgentRun{0};
    std::unique_ptr<Thread> threads[producers + 1];
    for (int p = 0; p < producers; ++p)
    {
        threads[p] = std::make_unique<Thread>();
        threads[p]->start(CorvaneTest::runMessage(
            [&, p]
            {
                for (int i = 0; i < perProducer; ++i)
                    queue.execute(CorvaneTest::runMessage(
                        [&, p, i]
                        {
                            if (next[p] != i)
                                ++outOfOrder;
                            next[p] = i + 1;
                            ++received;
                        }));
            }));
    }
    threads[producers] = std::make_unique<Thread>();
    threads[producers]->start(CorvaneTest::runMessage(
        [&]
        {
            for (int i = 0; i < urgentCount; ++i)
                queue.postUrgent(ExecMsg::create(CorvaneTest::runMessage([&] { ++urgentRun; }), pool));
        }));
    const Deadline limit = makeDeadline(120000);
    while (received < producers * perProducer || urgentRun < urgentCount)
    {
        if (!queue.pumpOne() && Thread::sleep(limit))
            break;
    }
    for (auto& t : threads)
        t->join();
    pumpAll(queue);
    EXPECT_EQ(received, producers * perProducer);
    EXPECT_EQ(urgentRun, urgentCount);
    EXPECT_EQ(outOfOrder, 0);
    for (int p = 0; p < producers; ++p)
        EXPECT_EQ(next[p], perProducer) << p;
}
