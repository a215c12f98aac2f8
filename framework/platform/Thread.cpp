/*
 * Starts, wakes and joins threads, and ties them to a ThreadContext whose address is kept in a
 * Windows TLS slot. A MasterThread, built on first need, replaces the thread-local storage hooks
 * so that getTLS finds its table through the calling thread's context. Thread::start passes a
 * block on its own stack to ThreadStart::entry and waits until the new thread has taken what it
 * needs. The entry function then runs the message, cleans up and opens the gate that join waits
 * on. Threads begun elsewhere come in through attach and leave through detachContext.
 */
#include "framework/platform/Thread.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <malloc.h>
#include <new>
#include <utility>

#include "framework/core/AllocInBuffer.h"
#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/LazyInit.h"
#include "framework/platform/AttachedThread.h"
#include "framework/platform/TLSAllocator.h"
#include "framework/platform/TLSHooks.h"
#include "framework/platform/TLSTable.h"
#include "framework/platform/ThreadExceptionHook.h"
#include "framework/platform/ThreadExceptions.h"

namespace Corvane
{

namespace
{

// The framework's Windows TLS index: the context of each thread that has one.
constinit std::atomic<DWORD> tlsIndex{TLS_OUT_OF_INDEXES};

// Several threads may get here at once: the compare-exchange lets one index win, and a loser gives
// its own back.
void ensureTlsIndex()
{
    if (tlsIndex.load() != TLS_OUT_OF_INDEXES)
        return;
    const DWORD index = TlsAlloc();
    DWORD none = TLS_OUT_OF_INDEXES;
    if (!tlsIndex.compare_exchange_strong(none, index))
        TlsFree(index); // another thread was first
}

// GetCurrentThread returns a pseudo handle that means the calling thread to whoever uses it. The
// duplicate is a real handle that names this thread from other threads too.
KernelHandle duplicateCurrentThread()
{
    HANDLE handle = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return KernelHandle(handle);
}

// The context of a thread the framework did not start; lives on the heap or in a given allocator.
class ThreadAttachContext : public ThreadContext
{
public:
    explicit ThreadAttachContext(IRuntimeAlloc* from) : alloc(from) {}

    static ThreadAttachContext* make(IRuntimeAlloc* alloc)
    {
        if (alloc == nullptr)
            return new ThreadAttachContext(nullptr);
        void* block = alloc->alloc(sizeof(ThreadAttachContext));
        return ::new (block) ThreadAttachContext(alloc);
    }

    static void destroy(ThreadAttachContext* context)
    {
        // Read before the destructor runs, because the block still has to be returned to this
        // allocator afterwards.
        IRuntimeAlloc* alloc = context->alloc;
        if (alloc == nullptr)
        {
            delete context;
            return;
        }
        context->~ThreadAttachContext();
        alloc->dealloc(context, sizeof(ThreadAttachContext));
    }

    void detach() override;

    std::atomic<bool> registered{false};
    TLSTable<StdAlloc> ownTable;
    IRuntimeAlloc* alloc;
    ThreadAttachContext* next = nullptr;
};

} // namespace

// The Thread of the first thread that asks for one; it switches thread-local storage to multi-thread mode
// and lives until exit.
class MasterThread : public Thread
{
public:
    MasterThread();
    ~MasterThread() noexcept(false) override;

    // Pushes onto the list without a lock. A failed exchange reloads head, so next is set again
    // before each new try.
    void registerContext(ThreadAttachContext* attached)
    {
        ThreadAttachContext* head = attachList.load();
        do
            attached->next = head;
        while (!attachList.compare_exchange_weak(head, attached));
    }

    static ITLSTable& getTLSOfThread();
    static ITLSAllocator& getAllocator();

    MTTLSAllocator allocator;
    ThreadContext ownContext;
    TLSTableHook previousTLS;
    TLSAllocatorHook previousAllocator;
    std::atomic<ThreadAttachContext*> attachList{nullptr};
};

namespace
{

constinit std::atomic<MasterThread*> theMaster{nullptr};

LazySingleton<MasterThread>& masterRecord()
{
    static constinit LazySingleton<MasterThread> record;
    return record;
}

// Releases waiters first, then decides who frees the context. An unregistered one is destroyed
// here, so the caller must not touch it afterwards. A registered one stays in the thread's TLS
// slot with its table and values, where a later attach finds it again; the master frees it at
// exit.
void ThreadAttachContext::detach()
{
    Thread* attached = thread;
    thread = nullptr;
    if (attached != nullptr)
    {
        attached->wakeUp(-1);
        attached->getGate().openGate();
    }
    if (!registered.load())
    {
        const DWORD index = tlsIndex.load();
        if (index != TLS_OUT_OF_INDEXES)
            TlsSetValue(index, nullptr);
        destroy(this);
    }
}

} // namespace

// The order matters. The old allocator and table are fetched through the hooks still in force, so
// values stored in single-thread mode stay visible to this thread. theMaster is set before the
// allocator hook is installed, because getAllocator reads it without a null test.
MasterThread::MasterThread() : allocator(getTLSAllocator())
{
    gate.closeGate();
    flags.store(0);
    ensureTlsIndex();
    ownContext.threadId = GetCurrentThreadId();
    ownContext.threadHandle = duplicateCurrentThread();
    ownContext.thread = this;
    ownContext.tlsTable = &getTLS();
    threadId.store(ownContext.threadId);
    wakeValue.store(0);
    context.store(&ownContext);
    theMaster.store(this);
    previousAllocator = setTLSAllocatorHook(&MasterThread::getAllocator);
    previousTLS = setTLSHook(&MasterThread::getTLSOfThread);
    TlsSetValue(tlsIndex.load(), &ownContext);
}

MasterThread::~MasterThread() noexcept(false)
{
    ThreadAttachContext* list = attachList.exchange(nullptr);
    while (list != nullptr)
    {
        ThreadAttachContext* next = list->next;
        // A context still attached may be in use by its thread, so it is left alone here and
        // turned into an unregistered one.
        if (list->thread != nullptr)
            list->registered.store(false); // deletes itself when its thread detaches
        else
            ThreadAttachContext::destroy(list);
        list = next;
    }
    // The hooks go back before theMaster is cleared, because getAllocator would otherwise follow a
    // null pointer.
    setTLSHook(previousTLS);
    setTLSAllocatorHook(previousAllocator);
    theMaster.store(nullptr);
    ownContext.threadHandle.reset();
    const DWORD index = tlsIndex.exchange(TLS_OUT_OF_INDEXES);
    if (index != TLS_OUT_OF_INDEXES)
    {
        TlsSetValue(index, nullptr);
        TlsFree(index);
    }
    wakeValue.store(-1);
    // With no context left, the Thread destructor that runs next neither detaches nor joins.
    context.store(nullptr);
    gate.openGate();
}

// A thread that has no context gets an exception here, not an empty table; it has to attach first.
ITLSTable& MasterThread::getTLSOfThread()
{
    ThreadContext* context = ThreadContext::getCurrent();
    if (context == nullptr || context->tlsTable == nullptr)
        throw NoCurrentThreadException(CORVANE_LOC("Corvane::MasterThread::getTLS"), GetCurrentThreadId());
    return *context->tlsTable;
}

ITLSAllocator& MasterThread::getAllocator()
{
    return theMaster.load()->allocator;
}

// ---- ThreadContext ----

ThreadContext::~ThreadContext() noexcept(false) {}

// Frees nothing: such a context lies in the frame of ThreadStart::entry or inside the
// MasterThread. The null thread pointer tells entry to leave the Thread object alone when it ends.
void ThreadContext::detach()
{
    Thread* attached = thread;
    thread = nullptr;
    if (attached != nullptr)
    {
        attached->wakeValue.store(-1);
        attached->gate.openGate();
    }
}

// Null before the TLS index exists, and on a thread for which no context was set.
ThreadContext* ThreadContext::getCurrent()
{
    const DWORD index = tlsIndex.load();
    if (index == TLS_OUT_OF_INDEXES)
        return nullptr;
    return static_cast<ThreadContext*>(TlsGetValue(index));
}

void ThreadContext::setCurrent(ThreadContext* context)
{
    ensureTlsIndex();
    TlsSetValue(tlsIndex.load(), context);
}

// ---- start and bootstrap ----

struct ThreadStart
{
    // These members refer to the starter's stack or handles, so they may be read only until
    // startEvent is set.
    Thread* thread;
    const Thread::Message* message;
    HANDLE startEvent;
    HANDLE threadHandle;

    static DWORD WINAPI entry(void* parameter);
};

DWORD WINAPI ThreadStart::entry(void* parameter)
{
    ThreadStart& start = *static_cast<ThreadStart*>(parameter);
    Thread* const thread = start.thread;

    // The message's copy on this thread's stack, so the starter's may go.
    std::exception_ptr failure;
    // The block has two pointers of room beyond the object: on a 64-bit system a 40-byte message
    // gets 56 bytes. It comes from alloca in this function because such memory goes when the
    // function that asked for it returns.
    const std::size_t messageBytes = start.message->getObjectSize() + 2 * sizeof(void*);
    void* messageBlock = alloca(messageBytes);
    AllocInBuffer messageAlloc(messageBlock, messageBytes);
    Thread::Message* message = nullptr;
    try
    {
        message = static_cast<Thread::Message*>(start.message->cloneInto(messageAlloc));
    }
    catch (...)
    {
        // Kept for later, because leaving now would skip SetEvent and the starter would wait
        // forever.
        failure = std::current_exception();
    }

    // The thread's table: room for every slot handed out so far.
    std::int32_t maxIndex = -1;
    try
    {
        maxIndex = getTLSAllocator().maxIndex();
    }
    catch (...)
    {
    }
    // A highest index of 4 gives 5 records, and -1 gives 0 bytes. The table cannot grow beyond
    // this block.
    const std::size_t tableBytes = static_cast<std::size_t>(maxIndex + 1) * sizeof(TLSRecord);
    void* tableBlock = alloca(tableBytes == 0 ? sizeof(TLSRecord) : tableBytes);
    TLSTable<InBlockAlloc> table(tableBlock, tableBytes);

    ThreadContext context;
    context.threadId = GetCurrentThreadId();
    context.threadHandle.reset(start.threadHandle); // handed over by the starter
    context.thread = thread;
    context.tlsTable = &table;
    thread->flags.store(0);
    thread->threadId.store(context.threadId);
    // Replaces the provisional context that start put there, which lies in the starter's frame and
    // is gone once start returns.
    thread->context.store(&context);
    TlsSetValue(tlsIndex.load(), &context);
    thread->gate.closeGate();
    thread->wakeValue.store(0);
    SetEvent(start.startEvent); // from here on the starter's block is gone

    try
    {
        // A failed copy of the message is raised here, so it reaches the same hook as an exception
        // from the message itself.
        if (failure)
            std::rethrow_exception(failure);
        (*message)();
    }
    catch (...)
    {
        passToThreadExceptionHook(CORVANE_LOC("Corvane::ThreadContext::bootstrap"));
    }

    // Clean-up comes before the gate opens, so a joiner may free whatever the thread used.
    try
    {
        delete message;
    }
    catch (...)
    {
    }
    try
    {
        // Runs the slot deleters while the context is still set, so a deleter can still use
        // getTLS.
        table.clear(nullptr);
    }
    catch (...)
    {
    }
    TlsSetValue(tlsIndex.load(), nullptr);
    context.threadHandle.reset();
    // A Thread object that its own thread destroyed has detached itself (context.thread is null then).
    if (Thread* owner = context.thread)
    {
        context.thread = nullptr;
        owner->wakeValue.store(-1);
        owner->gate.openGate(); // the last use of the Thread object
    }
    return 0;
}

// ---- Thread ----

Thread::Thread() : gate(false), wakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

Thread::~Thread() noexcept(false)
{
    const int uncaught = std::uncaught_exceptions();
    try
    {
        if (context.load() != nullptr)
        {
            ThreadContext* mine = ThreadContext::getCurrent();
            // A thread that destroys its own Thread object cannot wait for its own end, so it just
            // detaches. From another thread the destructor asks the thread to finish and blocks
            // until it has.
            if (mine != nullptr && mine->thread == this)
            {
                detachContext();
            }
            else
            {
                finish();
                join();
            }
        }
    }
    catch (...)
    {
        endHandle.reset();
        closeEvent(std::move(wakeEvent));
        if (std::uncaught_exceptions() > uncaught)
            return;
        throw;
    }
    endHandle.reset();
    closeEvent(std::move(wakeEvent));
}

// The value is stored before the event is set, so a thread woken by it finds the new value. The
// event resets itself: a wake sent before the wait is not lost, but two sent before it count as
// one.
void Thread::wakeUp(std::intptr_t value)
{
    wakeValue.store(value);
    SetEvent(wakeEvent.get());
}

bool Thread::waitWake(std::uint32_t milliseconds)
{
    return WaitForSingleObject(wakeEvent.get(), milliseconds) == WAIT_OBJECT_0;
}

void Thread::start(const Message& message)
{
    // The address of this context marks the object as taken while the thread is being made. An
    // ended thread leaves its context pointer set until join clears it, so starting again without
    // a join raises ThreadBusyException.
    ThreadContext provisional;
    ThreadContext* idle = nullptr;
    if (!context.compare_exchange_strong(idle, &provisional))
        throw ThreadBusyException(CORVANE_LOC("Corvane::Thread::start"));
    gate.closeGate();

    ThreadStart block{this, &message, nullptr, nullptr};
    KernelHandle startEvent;
    DWORD error = 0;
    try
    {
        // The master comes first, so that the TLS index and the multi-thread hooks exist before a
        // second thread runs.
        masterRecord().get();
        startEvent.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!startEvent.isValid())
            error = GetLastError();
    }
    catch (...)
    {
        context.store(nullptr);
        gate.openGate();
        throw;
    }
    KernelHandle created;
    if (error == 0)
    {
        DWORD id = 0;
        // Created suspended, so that endHandle and the last two members of block are filled in
        // before entry reads them.
        created.reset(CreateThread(nullptr, 0, &ThreadStart::entry, &block, CREATE_SUSPENDED, &id));
        if (!created.isValid())
            error = GetLastError();
    }
    if (!created.isValid())
    {
        context.store(nullptr);
        gate.openGate();
        throw UnableToStartThreadException(CORVANE_LOC("Corvane::Thread::start"), error);
    }
    // The new thread closes the created handle itself when it ends, so join needs one of its own,
    // with no right but to wait.
    HANDLE end = nullptr;
    DuplicateHandle(GetCurrentProcess(), created.get(), GetCurrentProcess(), &end, SYNCHRONIZE, FALSE, 0);
    endHandle.reset(end);
    block.startEvent = startEvent.get();
    block.threadHandle = created.get();
    ResumeThread(created.release()); // the new thread's from here on: it closes it when it ends
    // The message, block, provisional context and event all belong to this call, which must not
    // return while the new thread still reads them.
    WaitForSingleObject(startEvent.get(), INFINITE);
    closeEvent(std::move(startEvent));
}

void Thread::join()
{
    if (context.load() == nullptr)
        return;
    ThreadContext* mine = ThreadContext::getCurrent();
    // A thread that joins itself would wait forever, so the call returns at once.
    if (mine != nullptr && mine->thread == this)
        return;
    if (!gate.isOpen())
    {
        // A caller without a Thread object gets an AttachedThread for the length of the wait.
        if (mine == nullptr || mine->thread == nullptr)
        {
            AttachedThread joiner;
            SyncPt::wait(gate, noDeadline);
        }
        else
        {
            SyncPt::wait(gate, noDeadline);
        }
    }
    // The gate opens shortly before entry returns; waiting on the handle makes sure the system
    // thread has really ended. An attached thread has no such handle, so there the gate alone
    // decides.
    if (endHandle.isValid())
    {
        WaitForSingleObject(endHandle.get(), INFINITE);
        endHandle.reset();
    }
    context.store(nullptr);
}

// This is a request and stops nothing by force: the thread has to ask canFinish. The wake cuts
// short a sleep so that it can ask soon.
void Thread::finish()
{
    flags.fetch_or(flagFinish);
    wakeUp(-1);
}

std::uint32_t Thread::getThreadId() const
{
    if (!isRunning())
        throw ThreadNotRunningException(CORVANE_LOC("Corvane::Thread::getThreadId"));
    return threadId.load();
}

Thread& Thread::current()
{
    ThreadContext* mine = ThreadContext::getCurrent();
    if (mine != nullptr && mine->thread != nullptr)
        return *mine->thread;
    // The first thread to ask becomes the master. Once a master exists, an unattached thread gets
    // the exception below.
    if (!masterRecord().isCreated())
    {
        masterRecord().get();
        mine = ThreadContext::getCurrent();
        if (mine != nullptr && mine->thread != nullptr)
            return *mine->thread;
    }
    throw NoCurrentThreadException(CORVANE_LOC("Corvane::Thread::current"), GetCurrentThreadId());
}

Thread* Thread::currentOrNull()
{
    ThreadContext* mine = ThreadContext::getCurrent();
    return mine != nullptr ? mine->thread : nullptr;
}

bool Thread::sleep(Deadline deadline)
{
    // True when the time ran out without a wake, false when wakeUp ended the sleep early.
    return !current().waitWake(timeLeft(deadline));
}

bool Thread::canFinish()
{
    Thread* self = currentOrNull();
    return self != nullptr && (self->flags.load() & flagFinish) != 0;
}

bool Thread::isMultiThreaded()
{
    return masterRecord().isCreated();
}

std::uint32_t Thread::getMasterThreadId()
{
    MasterThread* master = theMaster.load();
    return master != nullptr ? master->ownContext.threadId : 0;
}

bool Thread::attach(IRuntimeAlloc* alloc, bool registerWithMaster)
{
    // Building the master here makes the calling thread the master, whose context already has a
    // Thread, so this attach then returns false.
    if (registerWithMaster && !masterRecord().isCreated())
        masterRecord().get();
    ThreadContext* mine = ThreadContext::getCurrent();
    if (mine != nullptr)
    {
        if (mine->thread != nullptr)
            return false;
        // Takes over a context left by an earlier detach, along with the slot values in its table.
        mine->thread = this;
    }
    else
    {
        ThreadAttachContext* created = ThreadAttachContext::make(alloc);
        created->threadId = GetCurrentThreadId();
        created->threadHandle = duplicateCurrentThread();
        created->thread = this;
        created->tlsTable = &created->ownTable;
        if (registerWithMaster)
        {
            created->registered.store(true);
            theMaster.load()->registerContext(created);
        }
        ThreadContext::setCurrent(created);
        mine = created;
    }
    threadId.store(mine->threadId);
    flags.store(flagAttached);
    wakeValue.store(0);
    context.store(mine);
    // Closed for as long as the thread is attached, so that join waits until detachContext opens
    // it.
    gate.closeGate();
    return true;
}

void Thread::detachContext()
{
    // The exchange lets one caller do the detaching; a second finds null and returns. After detach
    // the context may be destroyed, so the lines below use this object's members alone.
    ThreadContext* mine = context.exchange(nullptr);
    if (mine == nullptr)
        return;
    mine->detach();
    wakeValue.store(-1);
    if (!gate.isOpen())
        gate.openGate();
}

} // namespace Corvane
