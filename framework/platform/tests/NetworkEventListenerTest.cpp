// The network event listener with real sockets: timeouts, readiness, removal, the end of the listener and
// requests sent from inside a wake on the worker thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <vector>

#include "NetworkTestSupport.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/PoolAlloc.h"
#include "framework/platform/App.h"
#include "framework/platform/LLMutex.h"
#include "framework/platform/Thread.h"
#include "framework/platform/WindowsNetworkEventListener.h"

using namespace Corvane;
using namespace NetworkTest;

namespace
{

using Request = INetworkEventListener::Request;

// Records every wake-up (value and thread) and wakes the thread that made it; onWake runs first, on the
// waking thread.
class RecordingWaiter : public IWaitingObject
{
public:
    RecordingWaiter() : owner(Thread::current()) {}

    void wakeUp(std::intptr_t value) override
    {
        if (onWake)
            onWake(value);
        {
            LLMutex::Hold hold(lock);
            values.push_back(value);
            threads.push_back(GetCurrentThreadId());
        }
        owner.wakeUp(0);
    }

    std::vector<std::intptr_t> seen()
    {
        LLMutex::Hold hold(lock);
        return values;
    }
    DWORD lastThread()
    {
        LLMutex::Hold hold(lock);
        return threads.empty() ? 0 : threads.back();
    }
    // Sleeps until n wake-ups were seen; a generous limit against a hang.
    bool waitFor(std::size_t n)
    {
        const Deadline limit = makeDeadline(60000);
        while (seen().size() < n)
            if (Thread::sleep(limit))
                return seen().size() >= n;
        return true;
    }

    std::function<void(std::intptr_t)> onWake;

private:
    Thread& owner;
    LLMutex lock;
    std::vector<std::intptr_t> values;
    std::vector<DWORD> threads;
};

// A resource without sockets: a removal request for it only passes through the worker, so its return
// says that everything sent before it has been processed.
class NoSocket : public INetworkResource
{
public:
    std::uint32_t getDefaultWait() override { return waitReadable; }
    void setWaitHandler(INetworkWaitingObject*) override {}
    void setTimeout(std::int32_t) override {}
    std::int32_t getTimeout() override { return -1; }
    std::uint32_t wait(std::uint32_t, std::int32_t) override { return 0; }
};

struct Connection
{
    RefCntPtr<INetworkStreamSource> server;
    NetworkStreamPtr client;
    NetworkStreamPtr accepted;
};

Connection connect()
{
    Connection c;
    c.server = listenOn("127.0.0.1");
    c.client = connectTo("127.0.0.1", listeningPort(*c.server))->getNext();
    c.accepted = c.server->getNext();
    return c;
}

class NetworkEventListenerTest : public ::testing::Test
{
protected:
    NetworkEventListenerTest()
        : listenerRef(net().createEventListener()),
          listener(dynamic_cast<WindowsNetworkEventListener&>(*listenerRef))
    {
    }
    ~NetworkEventListenerTest() noexcept override {}

    void send(INetworkResource& resource, IWaitingObject& waiter, std::uint32_t bits, std::int32_t timeout)
    {
        listener.sendRequest(Request{&resource, &waiter, bits, timeout});
    }
    // Returns once the worker has processed every request sent before.
    void settle()
    {
        NoSocket none;
        RecordingWaiter nobody;
        send(none, nobody, 0, -1);
        EXPECT_TRUE(nobody.seen().empty());
    }

    NetworkEventListenerPtr listenerRef;
    WindowsNetworkEventListener& listener;
};

} // namespace

TEST_F(NetworkEventListenerTest, ATimeoutOnASilentSocketWakesOnceWithZero)
{
    Connection c = connect();
    RecordingWaiter waiter;
    const DWORD before = GetTickCount();
    send(*c.client, waiter, waitReadable, 100);
    ASSERT_TRUE(waiter.waitFor(1));
    EXPECT_GE(GetTickCount() - before, 90u);
    EXPECT_NE(waiter.lastThread(), GetCurrentThreadId()); // woken on the worker
    settle();
    EXPECT_EQ(waiter.seen(), std::vector<std::intptr_t>{0});
    EXPECT_EQ(listener.getWatchCount(), 0u);
}

TEST_F(NetworkEventListenerTest, ArrivingDataWakesOnceUntilTheNextRequest)
{
    Connection c = connect();
    RecordingWaiter waiter;
    send(*c.client, waiter, waitReadable, -1);
    writeAll(*c.accepted, "x");
    ASSERT_TRUE(waiter.waitFor(1));
    writeAll(*c.accepted, "y");
    settle();
    EXPECT_EQ(waiter.seen(), std::vector<std::intptr_t>{1});
    EXPECT_EQ(listener.getWatchCount(), 0u);
    send(*c.client, waiter, waitReadable, -1); // data is waiting
    ASSERT_TRUE(waiter.waitFor(2));
    EXPECT_EQ(waiter.seen(), (std::vector<std::intptr_t>{1, 1}));
}

TEST_F(NetworkEventListenerTest, WritableWakesAtOnceAndReadableStaysArmed)
{
    Connection c = connect();
    RecordingWaiter waiter;
    send(*c.client, waiter, waitReadable | waitWritable, -1);
    ASSERT_TRUE(waiter.waitFor(1));
    settle();
    EXPECT_EQ(waiter.seen(), std::vector<std::intptr_t>{2});
    EXPECT_EQ(listener.getWatchCount(), 1u);
    writeAll(*c.accepted, "x");
    ASSERT_TRUE(waiter.waitFor(2));
    EXPECT_EQ(waiter.seen(), (std::vector<std::intptr_t>{2, 1}));
}

TEST_F(NetworkEventListenerTest, ARemovalReturnsWhenDoneAndWakesNobody)
{
    Connection c = connect();
    RecordingWaiter waiter;
    send(*c.client, waiter, waitReadable, -1);
    send(*c.client, waiter, 0, -1);
    EXPECT_EQ(listener.getWatchCount(), 0u);
    writeAll(*c.accepted, "x");
    settle();
    listenerRef.release(); // destroys the listener: nothing left to wake
    EXPECT_TRUE(waiter.seen().empty());
}

TEST(NetworkEventListenerEndTest, TheEndWakesPendingWaitersWithMinusOne)
{
    Connection c = connect();
    RecordingWaiter reading, timed;
    {
        NetworkEventListenerPtr listener = net().createEventListener();
        listener->sendRequest(Request{c.client.get(), &reading, waitReadable, -1});
        listener->sendRequest(Request{c.accepted.get(), &timed, waitReadable, 600000});
    }
    EXPECT_EQ(reading.seen(), std::vector<std::intptr_t>{-1});
    EXPECT_EQ(timed.seen(), std::vector<std::intptr_t>{-1});
    // A listener that never started its worker ends without one.
    NetworkEventListenerPtr unused = net().createEventListener();
    unused.release();
}

TEST_F(NetworkEventListenerTest, RequestsFromInsideAWakeAreProcessedAtOnce)
{
    Connection c = connect();
    RecordingWaiter first, second;
    std::size_t afterRemoval = 99;
    std::size_t afterAdd = 99;
    first.onWake = [&](std::intptr_t)
    {
        // On the worker, inside the wake of this very socket's record.
        send(*c.client, second, 0, -1);
        afterRemoval = listener.getWatchCount();
        send(*c.client, second, waitWritable, -1);
        afterAdd = listener.getWatchCount();
    };
    send(*c.client, first, waitReadable, -1);
    writeAll(*c.accepted, "x");
    ASSERT_TRUE(first.waitFor(1));
    ASSERT_TRUE(second.waitFor(1));
    settle();
    EXPECT_EQ(afterRemoval, 0u);
    EXPECT_EQ(afterAdd, 1u);
    EXPECT_EQ(first.seen(), std::vector<std::intptr_t>{1});
    EXPECT_EQ(second.seen(), std::vector<std::intptr_t>{2});
    EXPECT_EQ(listener.getWatchCount(), 0u);
}

TEST(NetworkEventListenerTimerTest, DeadlinesAtOrBeforeNowHavePassedAcrossTheWrap)
{
    using Listener = WindowsNetworkEventListener;
    struct Waiter : IWaitingObject
    {
        void wakeUp(std::intptr_t) override {}
    } a, b, c, d, e;
    const std::uint32_t now = 0xFFFFFFF0u;
    PoolAlloc pool;
    Listener::RequestMap map{RuntimeAllocFactory(&pool)};
    map[1].slots[0] = Listener::Slot{now, &a};               // at now: passed
    map[1].slots[1] = Listener::Slot{0x10, &b};              // after the wrap: 0x20 left
    map[2].slots[0] = Listener::Slot{now - 0x100, &c};       // before now: passed
    map[3].slots[2] = Listener::Slot{noDeadline, &d};        // no limit
    map[4].slots[0] = Listener::Slot{now + 0x7FFFFFF0u, &e}; // far ahead, still after now
    AutoArrayT<IWaitingObject*> expired;
    EXPECT_EQ(Listener::takeExpired(map, now, expired), 0x20u);
    ASSERT_EQ(expired.getCount(), 2u);
    EXPECT_EQ(expired[0], &a);
    EXPECT_EQ(expired[1], &c);
    // The record of socket 2 had only the passed slot and is gone; the others keep their waiters.
    EXPECT_EQ(map.getCount(), 3u);
    EXPECT_EQ(map.find(SocketHandle(2)), nullptr);
    EXPECT_EQ(map.find(SocketHandle(1))->value.slots[0].waiter, nullptr);
    EXPECT_EQ(map.find(SocketHandle(1))->value.slots[1].waiter, &b);

    // Past the wrap: b's deadline has come; e's is still ahead.
    expired.clear();
    EXPECT_EQ(Listener::takeExpired(map, 0x10, expired), 0x7FFFFFD0u);
    ASSERT_EQ(expired.getCount(), 1u);
    EXPECT_EQ(expired[0], &b);
    EXPECT_EQ(map.getCount(), 2u);
}

namespace
{

std::atomic<int> refusedCreations{0};

LRESULT CALLBACK refuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        ++refusedCreations;
        return FALSE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct RecordingApp : App
{
    std::int32_t start(CmdLineItems) override { return 0; }
    void onThreadException(const Exception& exception) override { ++reported; }
    std::atomic<int> reported{0};
};

} // namespace

TEST(NetworkEventListenerStartTest, AWorkerWithoutWindowIsStartedOnceMoreThenItsErrorIsRaised)
{
    // The listener's window class, taken over by one whose windows refuse to be made.
    const wchar_t* const className = L"Corvane::WindowsNetworkEventListener";
    HINSTANCE module = GetModuleHandleW(nullptr);
    UnregisterClassW(className, module); // left by the listeners of other tests
    WNDCLASSEXW refusing = {};
    refusing.cbSize = sizeof refusing;
    refusing.lpfnWndProc = &refuseCreation;
    refusing.hInstance = module;
    refusing.lpszClassName = className;
    ASSERT_NE(RegisterClassExW(&refusing), 0);

    refusedCreations = 0;
    RecordingApp app;
    Connection c = connect();
    RecordingWaiter waiter;
    {
        NetworkEventListenerPtr listener = net().createEventListener();
        try
        {
            listener->sendRequest(Request{c.client.get(), &waiter, waitReadable, -1});
            FAIL() << "no error";
        }
        catch (const ErrNoException& e)
        {
            EXPECT_STREQ(e.getLocation().function, "Corvane::WindowsNetworkEventListener::workerProc");
        }
    }
    EXPECT_EQ(refusedCreations, 2);
    EXPECT_EQ(app.reported, 2); // each failed worker handed its error to the application
    EXPECT_TRUE(waiter.seen().empty());
    EXPECT_TRUE(UnregisterClassW(className, module));
}
