// Threads: start, busy object, join (also after the thread's clean-up), wake-ups, sleep, finish,
// current thread, foreign threads and the application's thread-exception hook.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/MessageImpl.h"
#include "framework/platform/App.h"
#include "framework/platform/AttachedThread.h"
#include "framework/platform/TLSHooks.h"
#include "framework/platform/Thread.h"
#include "framework/platform/ThreadExceptions.h"
#include "framework/platform/tests/RunMessage.h"

using namespace Corvane;

namespace
{

std::atomic<int> livingMessages{0};

// A message that calls a lambda; counts its living copies.
template <class F> CorvaneTest::RunMessage<F> run(F f)
{
    return CorvaneTest::runMessage(f, &livingMessages);
}

// Polls the flag for up to a minute (a loaded machine may take long to run a thread).
void waitFor(const std::atomic<bool>& flag)
{
    const DWORD begin = GetTickCount();
    while (!flag && GetTickCount() - begin < 60000)
        Sleep(1);
}

TEST(ThreadTest, StartRunsTheMessageAndJoinWaitsForIt)
{
    std::atomic<int> done{0};
    std::atomic<DWORD> ranOn{0};
    Thread thread;
    EXPECT_FALSE(thread.isRunning());
    thread.start(run(
        [&]
        {
            Sleep(50);
            ranOn = GetCurrentThreadId();
            done = 1;
        }));
    thread.join();
    EXPECT_EQ(done, 1);
    EXPECT_NE(ranOn, GetCurrentThreadId());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.getWakeValue(), -1);
}

TEST(ThreadTest, SecondStartWhileBusyRaisesAndAfterJoinSucceeds)
{
    std::atomic<bool> release{false};
    Thread thread;
    auto message = run([&] { waitFor(release); });
    thread.start(message);
    EXPECT_TRUE(thread.isRunning());
    try
    {
        thread.start(message);
        ADD_FAILURE() << "no exception";
    }
    catch (const ThreadBusyException& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::Thread::start");
        EXPECT_EQ(e.getMessage(), String(L"Thread object is busy (exception)"));
        EXPECT_STREQ(e.getStaticDesc(), "This execption has no static description");
    }
    release = true;
    // Ended but not joined: still busy.
    for (const DWORD begin = GetTickCount(); thread.isRunning() && GetTickCount() - begin < 60000;)
        Sleep(1);
    EXPECT_THROW(thread.start(message), ThreadBusyException);
    thread.join();
    std::atomic<int> second{0};
    thread.start(run([&] { second = 1; }));
    thread.join();
    EXPECT_EQ(second, 1);
}

TEST(ThreadTest, JoinOfIdleAndSelfJoinReturnAtOnce)
{
    Thread idle;
    idle.join();
    EXPECT_THROW((void)idle.getThreadId(), ThreadNotRunningException);

    Thread thread;
    std::atomic<bool> selfJoined{false};
    std::atomic<DWORD> seenId{0};
    std::atomic<bool> sameObject{false};
    thread.start(run(
        [&]
        {
            Thread::current().join();
            selfJoined = true;
            seenId = GetCurrentThreadId();
            sameObject = &Thread::current() == &thread && Thread::currentOrNull() == &thread;
            Sleep(100);
        }));
    waitFor(selfJoined);
    EXPECT_TRUE(selfJoined);
    EXPECT_EQ(thread.getThreadId(), seenId.load());
    EXPECT_TRUE(sameObject);
    thread.join();
    try
    {
        (void)thread.getThreadId();
        ADD_FAILURE() << "no exception";
    }
    catch (const ThreadNotRunningException& e)
    {
        EXPECT_EQ(e.getMessage(), String(L"Operation is not defined because thread is not running"));
    }
}

// Marks when a thread-local value is deleted; slow on purpose.
struct SlowDeleter : IThreadVarDelete
{
    std::atomic<int> deleted{0};
    void deleteValue(void*) override
    {
        Sleep(200);
        ++deleted;
    }
};

TEST(ThreadTest, JoinReturnsAfterTheThreadsCleanUp)
{
    static TLSSlot slot;
    SlowDeleter deleter;
    int value = 5;
    Thread thread;
    thread.start(run([&] { slot.set(&value, &deleter); }));
    thread.join();
    EXPECT_EQ(deleter.deleted, 1); // the deleter ran before join returned
}

TEST(ThreadTest, MessageCopyIsGoneWhenJoinReturns)
{
    Thread thread;
    std::atomic<int> inThread{0};
    {
        auto message = run(
            [&]
            {
                Sleep(20);
                inThread = 1;
            });
        thread.start(message);
    } // the starter's copy goes at once; the thread runs its own
    thread.join();
    EXPECT_EQ(inThread, 1);
    EXPECT_EQ(livingMessages, 0);
}

TEST(ThreadTest, SleepEndsAtTheDeadlineOrOnWakeUp)
{
    Thread thread;
    std::atomic<int> result{-1};
    std::atomic<DWORD> elapsed{0};
    std::atomic<bool> started{false};
    thread.start(run(
        [&]
        {
            DWORD begin = GetTickCount();
            const bool passed = Thread::sleep(makeDeadline(50));
            elapsed = GetTickCount() - begin;
            result = passed ? 1 : 0;
            started = true;
            begin = GetTickCount();
            const bool passed2 = Thread::sleep(makeDeadline(10000));
            elapsed = GetTickCount() - begin;
            result = passed2 ? 11 : 10;
        }));
    waitFor(started);
    EXPECT_EQ(result, 1);
    EXPECT_GE(elapsed, 40u);
    Sleep(30);
    thread.wakeUp(77);
    thread.join();
    EXPECT_EQ(result, 10);
    EXPECT_LT(elapsed, 5000u);
}

TEST(ThreadTest, FinishWakesTheThreadAndSetsItsRequest)
{
    Thread thread;
    std::atomic<int> rounds{0};
    thread.start(run(
        [&]
        {
            while (!Thread::canFinish())
            {
                ++rounds;
                Thread::sleep(noDeadline);
            }
        }));
    Sleep(30);
    thread.finish();
    thread.join();
    EXPECT_GE(rounds, 1);
    EXPECT_FALSE(Thread::canFinish());
}

TEST(ThreadTest, DestroyingARunningThreadFinishesAndJoinsIt)
{
    std::atomic<bool> ended{false};
    {
        Thread thread;
        thread.start(run(
            [&]
            {
                while (!Thread::canFinish())
                    Thread::sleep(noDeadline);
                Sleep(50);
                ended = true;
            }));
    }
    EXPECT_TRUE(ended);
}

struct RecordingApp : App
{
    std::int32_t start(CmdLineItems) override { return 0; }
    void onThreadException(const Exception& exception) override
    {
        const String text = exception.getMessage();
        const std::string where = exception.getLocation().function;
        messages += std::wstring(text.getData(), text.getLength()) + L"|" +
                    std::wstring(where.begin(), where.end()) + L"\n";
    }
    std::wstring messages;
};

TEST(ThreadTest, ErrorsLeavingTheMessageGoToTheApplication)
{
    RecordingApp app;
    Thread thread;
    thread.start(run([] { throw ErrorMessageException(CORVANE_LOC("test"), String(L"framework error")); }));
    thread.join();
    thread.start(run([] { throw std::runtime_error("standard error"); }));
    thread.join();
    thread.start(run([] { throw 5; }));
    thread.join();
    EXPECT_EQ(app.messages, L"framework error|test\n"
                            L"standard error (class std::runtime_error)|Corvane::ThreadContext::bootstrap\n"
                            L"Unknown exception (not std::exception)|Corvane::ThreadContext::bootstrap\n");
}

TEST(ThreadTest, ErrorWithoutApplicationEndsTheThreadQuietly)
{
    Thread thread;
    thread.start(run([] { throw 1; }));
    thread.join();
    EXPECT_FALSE(thread.isRunning());
}

struct Foreign
{
    std::atomic<int> step{0};
    std::wstring noThreadText;
    bool attachedIsCurrent = false;
    bool joined = false;
    Thread* toJoin = nullptr;
};

DWORD WINAPI foreignThread(void* parameter)
{
    Foreign& f = *static_cast<Foreign*>(parameter);
    try
    {
        Thread::current();
    }
    catch (const NoCurrentThreadException& e)
    {
        const String text = e.getMessage();
        f.noThreadText.assign(text.getData(), text.getLength());
        if (e.getThreadId() != GetCurrentThreadId())
            f.noThreadText += L" (wrong id)";
    }
    if (f.toJoin != nullptr)
    {
        f.toJoin->join(); // a foreign thread joins through a temporary attached thread
        f.joined = true;
    }
    {
        AttachedThread self;
        f.attachedIsCurrent = self.isAttached() && &Thread::current() == &self && self.isRunning();
    }
    f.step = Thread::currentOrNull() == nullptr ? 1 : 2;
    return 0;
}

TEST(ThreadTest, ForeignThreadHasNoThreadUntilItAttaches)
{
    Thread::current(); // the master exists
    Thread worker;
    worker.start(run([] { Sleep(100); }));
    Foreign f;
    f.toJoin = &worker;
    HANDLE h = CreateThread(nullptr, 0, &foreignThread, &f, 0, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EQ(f.noThreadText, L"No Thread instance is associated with the current thread");
    EXPECT_TRUE(f.joined);
    EXPECT_FALSE(worker.isRunning());
    EXPECT_TRUE(f.attachedIsCurrent);
    EXPECT_EQ(f.step, 1);
}

TEST(ThreadTest, ThreadMayDestroyItsOwnObject)
{
    std::atomic<bool> done{false};
    Thread* thread = new Thread;
    thread->start(run(
        [&]
        {
            delete thread; // detaches; the end of the thread no longer touches the object
            done = true;
        }));
    waitFor(done);
    Sleep(50);
    EXPECT_TRUE(done);
}

// The value of a fresh handle: freed handle slots are handed out again, leaked ones push it up.
std::uintptr_t freshHandleValue()
{
    HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(probe);
    return reinterpret_cast<std::uintptr_t>(probe);
}

TEST(ThreadTest, RepeatedRunsLeakNoHandles)
{
    Thread thread;
    std::atomic<int> count{0};
    thread.start(run([&] { ++count; }));
    thread.join();
    const std::uintptr_t before = freshHandleValue();
    for (int i = 0; i < 200; ++i)
    {
        thread.start(run([&] { ++count; }));
        thread.join();
    }
    const std::uintptr_t after = freshHandleValue();
    EXPECT_EQ(count, 201);
    EXPECT_LE(after, before + 64) << before << " -> " << after;
}

TEST(ThreadTest, ErrorTextsAndDescriptions)
{
    const UnableToStartThreadException unable(CORVANE_LOC("Corvane::Thread::start"), 8);
    const std::wstring text(unable.getMessage().cStr());
    EXPECT_EQ(text.rfind(L"Unable to start thread - Error nr: 8 - ", 0), 0u) << text;
    EXPECT_EQ(unable.getErrorNr(), 8u);
    EXPECT_EQ(std::string(unable.getStaticDesc()).rfind("System rejected the request to star new thread.", 0),
              0u);
    std::unique_ptr<Exception> copy(unable.clone());
    EXPECT_NE(dynamic_cast<ThreadException*>(copy.get()), nullptr);
    EXPECT_STREQ(copy->getLocation().function, "Corvane::Thread::start");

    const NoCurrentThreadException none(CORVANE_LOC("Corvane::Thread::current"), 1234);
    EXPECT_EQ(none.getThreadId(), 1234u);
    EXPECT_EQ(std::string(none.getStaticDesc())
                  .rfind("Currently running thread has not been created by the Corvane", 0),
              0u);
    EXPECT_THROW(none.throwCopy(), NoCurrentThreadException);
}

TEST(ThreadTest, ManyThreadsStartAndJoin)
{
    std::atomic<int> count{0};
    Thread threads[16];
    for (int round = 0; round < 5; ++round)
    {
        for (Thread& t : threads)
            t.start(run([&] { ++count; }));
        for (Thread& t : threads)
            t.join();
    }
    EXPECT_EQ(count, 80);
}

} // namespace
