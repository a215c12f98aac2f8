// The switch of thread-local storage from single-thread mode (one static table and allocator) to
// multi-thread mode when the first Thread is needed. One process: the switch happens once.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/core/MessageImpl.h"
#include "framework/platform/AttachedThread.h"
#include "framework/platform/TLSAllocator.h"
#include "framework/platform/TLSHooks.h"
#include "framework/platform/Thread.h"
#include "framework/platform/ThreadExceptions.h"

using namespace Corvane;

namespace
{

TLSSlot earlySlot; // allocated by static initialisation, before any thread object

struct Probe
{
    std::string log;
    std::uint32_t slot = 0;
};

DWORD WINAPI foreign(void* parameter)
{
    Probe& p = *static_cast<Probe*>(parameter);
    try
    {
        getTLS();
        p.log += "table;";
    }
    catch (const NoCurrentThreadException& e)
    {
        p.log += std::string("none at ") + e.getLocation().function + ";";
    }
    AttachedThread self(nullptr, true);
    int value = 7;
    getTLS().set(p.slot, &value, nullptr);
    p.log += getTLS().get(p.slot) == &value ? "attached table;" : "wrong table;";
    return 0;
}

void checkInThread(std::string* log)
{
    *log += earlySlot.get() == nullptr ? "empty;" : "shared;";
    int value = 3;
    earlySlot.set(&value);
    *log += earlySlot.get() == &value ? "own;" : "lost;";
    earlySlot.remove();
}

TEST(TLSModeTest, SingleThreadModeUntilTheFirstThreadThenValuesStay)
{
    EXPECT_FALSE(Thread::isMultiThreaded());
    EXPECT_EQ(Thread::getMasterThreadId(), 0u);
    EXPECT_EQ(Thread::currentOrNull(), nullptr);
    EXPECT_EQ(&getTLS(), &singleThreadTLS());
    EXPECT_EQ(&getTLSAllocator(), &singleThreadTLSAllocator());
    int mainValue = 1;
    earlySlot.set(&mainValue);
    const std::int32_t maxBefore = getTLSAllocator().maxIndex();
    EXPECT_GE(maxBefore, static_cast<std::int32_t>(earlySlot.getIndex()));

    // The first thread that asks becomes the master.
    Thread& master = Thread::current();
    EXPECT_TRUE(Thread::isMultiThreaded());
    EXPECT_EQ(Thread::getMasterThreadId(), GetCurrentThreadId());
    EXPECT_EQ(&Thread::current(), &master);
    EXPECT_TRUE(master.isRunning());
    EXPECT_EQ(master.getThreadId(), GetCurrentThreadId());
    EXPECT_EQ(&getTLS(), &singleThreadTLS()); // the master keeps the table of single-thread mode
    EXPECT_EQ(earlySlot.get(), &mainValue);
    auto* guarded = dynamic_cast<MTTLSAllocator*>(&getTLSAllocator());
    ASSERT_NE(guarded, nullptr);
    EXPECT_EQ(&guarded->getTarget(), &singleThreadTLSAllocator());
    EXPECT_EQ(getTLSAllocator().maxIndex(), maxBefore);

    // A started thread has a table of its own.
    std::string log;
    Thread thread;
    thread.start(MessageImpl2Fn<void (*)(std::string*), std::string*, void>(&checkInThread, &log));
    thread.join();
    EXPECT_EQ(log, "empty;own;");
    EXPECT_EQ(earlySlot.get(), &mainValue);

    // A foreign thread has none until it attaches.
    Probe probe;
    probe.slot = earlySlot.getIndex();
    HANDLE h = CreateThread(nullptr, 0, &foreign, &probe, 0, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_EQ(probe.log, "none at Corvane::MasterThread::getTLS;attached table;");
    earlySlot.remove();
}

} // namespace
