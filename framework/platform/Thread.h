// Threads of the framework: a Thread runs one message (a cloneable functor, copied onto the new thread's
// stack) on a Windows thread and can be woken, slept, asked to finish and joined. The Thread object is the
// caller's; it must outlive the thread it runs (join, or let the destructor finish and join).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/IMessage.h"
#include "framework/platform/Deadline.h"
#include "framework/platform/Gate.h"
#include "framework/platform/IWaitingObject.h"
#include "framework/platform/KernelHandle.h"

namespace Corvane
{

class ITLSTable;
class Thread;
class AttachedThread;

// What a thread that the framework knows keeps about itself; the framework's Windows TLS index points at it.
class ThreadContext
{
public:
    ThreadContext() = default;
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    virtual ~ThreadContext() noexcept(false);
    // The thread's object goes away on its own thread.
    virtual void detach();

    // The calling thread's context, or null.
    static ThreadContext* getCurrent();
    static void setCurrent(ThreadContext* context);

    std::uint32_t threadId = 0;
    KernelHandle threadHandle;
    Thread* thread = nullptr;
    ITLSTable* tlsTable = nullptr;
};

class Thread : public IWaitingObject
{
public:
    using Message = IMessage<void>;

    enum : long
    {
        flagFinish = 1,
        flagAttached = 2
    };

    Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // From another thread: finish, then join. From its own thread: detaches its context.
    ~Thread() noexcept(false) override;

    // Stores the value and sets the wake event.
    void wakeUp(std::intptr_t value) override;

    // Runs a copy of the message on a new thread; returns once the thread has set itself up.
    // ThreadBusyException while the object runs or has not been joined; UnableToStartThreadException.
    void start(const Message& message);
    // Waits until the thread has ended and finished its clean-up (thread-local values, handle, message);
    // at once when it does not run or when a thread joins itself.
    void join();
    // Asks the thread to finish (it reads canFinish) and wakes it.
    void finish();
    [[nodiscard]] bool isRunning() const { return !gate.isOpen(); }
    // ThreadNotRunningException when the thread does not run.
    [[nodiscard]] std::uint32_t getThreadId() const;
    [[nodiscard]] std::intptr_t getWakeValue() const { return wakeValue.load(); }
    [[nodiscard]] Gate& getGate() { return gate; }

    // The calling thread's Thread; the first caller without one becomes the master thread;
    // NoCurrentThreadException for a foreign thread once the master exists.
    static Thread& current();
    // The calling thread's Thread, or null (never creates one).
    static Thread* currentOrNull();
    // The calling thread waits on its wake event until the deadline; true when the deadline passed,
    // false when woken.
    static bool sleep(Deadline deadline);
    // The finish request of the calling thread.
    static bool canFinish();
    // True once the master thread exists (thread-local storage in multi-thread mode).
    static bool isMultiThreaded();
    // The id of the master thread's Windows thread; 0 while there is no master.
    static std::uint32_t getMasterThreadId();

    // Waits on this thread's own wake event (the calling thread must be this one). Internal to the waits.
    bool waitWake(std::uint32_t milliseconds);

protected:
    friend class ThreadContext;
    friend class AttachedThread;
    friend class MasterThread;
    friend struct ThreadStart;

    // Binds the calling thread (not started by the framework) to this object.
    bool attach(class IRuntimeAlloc* alloc, bool registerWithMaster);
    void detachContext();

    std::atomic<ThreadContext*> context{nullptr};
    Gate gate;
    KernelHandle wakeEvent;
    std::atomic<std::intptr_t> wakeValue{-1};
    std::atomic<long> flags{0};
    std::atomic<std::uint32_t> threadId{0};
    // A handle of the running thread for join's wait on its very end.
    KernelHandle endHandle;
};

} // namespace Corvane
