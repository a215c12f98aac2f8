// One consumer, 1, 2 and 4 producers posting 10^6 messages in all: MsgQueue::execute with a pool allocator
// against a std::mutex + std::deque queue of std::function, in the same run, best of several rounds.
// Both consumers sleep only when their queue is empty; producers wake them only then.
// With the arguments "msgqueue N" or "mutex N" only that queue runs with N producers (for timing from
// outside).
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "bench/BenchTimer.h"
#include "framework/core/MessageImpl.h"
#include "framework/core/PoolAlloc.h"
#include "framework/platform/MsgQueue.h"
#include "framework/platform/Thread.h"

using namespace Corvane;

namespace
{

// Measures how fast one consumer can run small messages posted by several threads, once through
// MsgQueue and once through a locked deque. timeRound starts the producers, runs the consumer on
// the calling thread and stops the clock when the counter reaches the total. Both queues share a
// sleeping flag between producers and consumer, so that a post costs a wake-up only when the
// consumer may be waiting. Each round builds its own queue and counter, and the two kinds of round
// alternate.
const int rounds = 7;
const int total = 1000000;

// A plain integer is enough because the messages run on the consuming thread, which is also the
// one that tests the count between them.
struct Counter
{
    long long n = 0;
};

void count(Counter* c)
{
    ++c->n;
}

// Wakes the consumer only when it is about to sleep.
class BenchQueue : public MsgQueue
{
public:
    // Keeps a reference to the thread that notify wakes, so consume must be called on that same
    // thread.
    BenchQueue(IRuntimeAlloc& pool, Thread& consumer) : MsgQueue(&pool), consumer(consumer) {}
    void notify() override
    {
        // The plain load comes first so that posts to a busy consumer only read the flag. The
        // exchange then lets just one of several producers see true, so one sleep gets one
        // wake-up.
        if (sleeping.load() && sleeping.exchange(false))
            consumer.wakeUp(0);
    }
    void consume(const Counter& counter, long long until)
    {
        while (counter.n < until)
        {
            if (pumpOne())
                continue;
            // The flag goes up before the last look at the queue. In the opposite order a message
            // could arrive after the look but before the flag, its producer would see no sleeper,
            // and the consumer would sleep with work waiting.
            sleeping.store(true);
            if (!flush(false))
            {
                // The consumer is not going to sleep after all, so the flag is taken back to spare
                // producers a needless wake-up.
                sleeping.store(false);
                continue;
            }
            Thread::sleep(noDeadline);
        }
    }

private:
    Thread& consumer;
    std::atomic<bool> sleeping{false};
};

class MutexQueue
{
public:
    void push(std::function<void()> f)
    {
        bool wake;
        {
            std::lock_guard<std::mutex> hold(mutex);
            items.push_back(std::move(f));
            // Copied under the lock but acted on after it is released, so the woken consumer does
            // not run straight into a mutex still held by this thread.
            wake = sleeping;
        }
        if (wake)
            ready.notify_one();
    }
    void consume(const Counter& counter, long long until)
    {
        while (counter.n < until)
        {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> hold(mutex);
                // Producers read this flag under the same mutex, which only the wait releases. If
                // items are already queued the wait returns without releasing it, and no producer
                // ever sees true.
                sleeping = true;
                ready.wait(hold, [&] { return !items.empty(); });
                sleeping = false;
                f = std::move(items.front());
                items.pop_front();
            }
            // Runs with the mutex released, so producers can post while the message executes.
            f();
        }
    }

private:
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> items;
    bool sleeping = false;
};

// Starts the producers, each posting its share through post(); returns once the consumer ran them all.
template <class Post, class Consume> double timeRound(int producers, Post post, Consume consume)
{
    std::unique_ptr<Thread> threads[4];
    const double start = BenchTimer::now();
    for (int p = 0; p < producers; ++p)
    {
        threads[p] = std::make_unique<Thread>();
        // The first total % producers threads take one message more, so the shares add up to the
        // total: 3 producers get 333334, 333333 and 333333.
        const int share = total / producers + (p < total % producers ? 1 : 0);
        threads[p]->start(MessageImpl2Fn<void (*)(std::pair<Post*, int>), std::pair<Post*, int>, void>(
            [](std::pair<Post*, int> job)
            {
                for (int i = 0; i < job.second; ++i)
                    (*job.first)();
            },
            std::pair<Post*, int>(&post, share)));
    }
    consume();
    // Read before the joins, so the time covers thread start-up and all messages but not the
    // threads' exit.
    const double seconds = BenchTimer::now() - start;
    for (int p = 0; p < producers; ++p)
        threads[p]->join();
    return seconds;
}

double msgQueueRound(int producers)
{
    // Declared before the queue that allocates from it, so it is destroyed after the queue.
    PoolAlloc pool;
    Counter counter;
    BenchQueue queue(pool, Thread::current());
    const MessageImpl2Fn<void (*)(Counter*), Counter*, void> work(&count, &counter);
    return timeRound(
        producers, [&] { queue.execute(work); }, [&] { queue.consume(counter, total); });
}

double mutexRound(int producers)
{
    Counter counter;
    MutexQueue queue;
    Counter* c = &counter;
    return timeRound(
        producers, [&] { queue.push([c] { ++c->n; }); }, [&] { queue.consume(counter, total); });
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 2)
    {
        const int producers = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
        // Any first argument other than "mutex" selects MsgQueue.
        const bool mutex = std::wcscmp(argv[1], L"mutex") == 0;
        const double t = mutex ? mutexRound(producers) : msgQueueRound(producers);
        std::printf("%s, %d producers: %.0f messages/s\n", mutex ? "mutex+deque" : "MsgQueue", producers,
                    total / t);
        return 0;
    }
    for (int producers : {1, 2, 4})
    {
        const auto [queue, mutex] = BenchTimer::bestOfAlternating(
            rounds, [&] { return msgQueueRound(producers); }, [&] { return mutexRound(producers); });
        // The ratio divides the mutex time by the MsgQueue time, so above 1 means MsgQueue was
        // faster. A best time of 0.1 s prints as 10.00 M/s.
        std::printf("%d producer(s), 10^6 messages, best of %d: MsgQueue %.2f M/s, mutex+deque %.2f M/s, "
                    "ratio %.2f\n",
                    producers, rounds, total / queue / 1e6, total / mutex / 1e6, mutex / queue);
    }
    return 0;
}
