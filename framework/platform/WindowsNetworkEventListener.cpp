/*
 * Wakes waiting objects when their sockets become ready, when their time runs out or when the
 * listener ends. One worker thread owns a message-only window, and socket events, timer ticks and
 * wake-ups all reach it as window messages. Other threads never touch the request map while the
 * worker runs: they queue a request, and the worker registers or removes it. Waiters are taken out
 * of the map before they are woken, because a wake may send new requests on the worker itself. The
 * value passed tells why: the readiness bit, 0 for a timeout or -1 at the listener's end.
 */
#include "framework/platform/WindowsNetworkEventListener.h"

#include <winsock2.h>
#include <windows.h>

#include <exception>

#include "framework/core/AutoArrayT.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/MessageImpl.h"
#include "framework/core/SmallAlloc.h"
#include "framework/platform/INetworkStream.h"
#include "framework/platform/Notifier.h"
#include "framework/platform/ThreadExceptionHook.h"
#include "framework/platform/ThreadExceptions.h"
#include "framework/platform/WindowsSocketResource.h"

namespace Corvane
{

namespace
{

const wchar_t* const windowClassName = L"Corvane::WindowsNetworkEventListener";

// The socket library's events of each slot: read, accept and close; write and connect; out-of-band data.
const std::uint32_t slotEvents[3] = {FD_READ | FD_ACCEPT | FD_CLOSE, FD_WRITE | FD_CONNECT, FD_OOB};

using Waiters = AutoArrayT<IWaitingObject*, SmallAlloc<16>>;

// Wakes every waiter, each with its value: an error of one keeps none of the others asleep, and the first
// error is raised once all were woken.
class Wakes
{
public:
    void add(IWaitingObject* waiter, std::intptr_t value) { wakes.add(Wake{waiter, value}); }
    void addAll(const Waiters& waiters, std::intptr_t value)
    {
        for (IWaitingObject* waiter : waiters)
            add(waiter, value);
    }
    void wakeAll()
    {
        std::exception_ptr failure;
        for (const Wake& wake : wakes)
        {
            try
            {
                wake.waiter->wakeUp(wake.value);
            }
            catch (...)
            {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        wakes.clear();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    struct Wake
    {
        IWaitingObject* waiter;
        std::intptr_t value;
    };
    AutoArrayT<Wake, SmallAlloc<16>> wakes;
};

void waitUntil(const Notifier& notifier)
{
    // The sleep may end through some other wake-up of this thread, so the signal is tested again
    // each time.
    while (!notifier.isSignalled())
        Thread::sleep(noDeadline);
}

} // namespace

// A removal request: the requester waits on its stack until the worker has processed it (or the queue
// discarded it).
class WindowsNetworkEventListener::MsgRequest : public NotifyMsg
{
public:
    MsgRequest(WindowsNetworkEventListener& owner, const Request& r) : listener(owner), request(&r) {}
    void run() override { listener.processRequest(*request); }

private:
    WindowsNetworkEventListener& listener;
    // Points at the requester's own request, which stays valid because sendRequest does not leave
    // its frame before this message is processed or cancelled.
    const Request* request;
};

WindowsNetworkEventListener::Queue::Queue(WindowsNetworkEventListener& owner)
    : MsgQueue(&owner.pool), listener(owner)
{
}

// Queued work reaches the worker this way, which also starts the worker if it has no window yet.
void WindowsNetworkEventListener::Queue::notify()
{
    listener.wakeWorker();
}

// No thread is started here; the worker comes with the first request that needs it.
WindowsNetworkEventListener::WindowsNetworkEventListener()
    : requests(RuntimeAllocFactory(&pool)), queue(*this)
{
}

WindowsNetworkEventListener::~WindowsNetworkEventListener() noexcept(false)
{
    // GetMessageW blocks without a time limit, so the worker needs a message to notice the end;
    // its window procedure turns this one into WM_QUIT.
    if (void* w = window.load())
        PostMessageW(static_cast<HWND>(w), msgQuit, 0, 0);
    if (worker.isRunning())
    {
        worker.finish();
        worker.join();
    }
    // With the worker joined, this thread has the map to itself. The waiters are copied out and
    // the map is emptied before the first wake, so a failing wake leaves no record behind.
    Wakes waiting;
    RequestMap::Iterator it = requests.getFwIter();
    while (it.hasItems())
        for (Slot& slot : it.getNext().value.slots)
            if (slot.waiter != nullptr)
                waiting.add(slot.waiter, -1);
    requests.clear();
    waiting.wakeAll();
}

void WindowsNetworkEventListener::sendRequest(const Request& request)
{
    Thread& caller = Thread::current();
    // On the worker itself, as when a woken object sends a new request, the request is handled at
    // once. Queueing a removal and waiting for it here would block the very thread that has to
    // process it.
    if (&caller == &worker)
    {
        processRequest(request);
        return;
    }
    if (request.waitBits != 0)
    {
        queue.execute(
            MessageImpl3<WindowsNetworkEventListener*, void (WindowsNetworkEventListener::*)(const Request&),
                         Request, void>(this, &WindowsNetworkEventListener::processRequest, request));
        return;
    }
    // A removal is waited for: when this method returns, the socket's record is gone and the
    // caller may let go of its waiter.
    MsgRequest removal(*this, request);
    try
    {
        queue.post(&removal);
    }
    catch (...)
    {
        // No worker took it: it must not stay queued beyond this frame.
        queue.cancelOne(&removal);
        throw;
    }
    waitUntil(removal);
}

void WindowsNetworkEventListener::processRequest(const Request& request)
{
    INetworkSocket* sockets = dynamic_cast<INetworkSocket*>(request.resource);
    if (sockets == nullptr)
    {
        // Without a socket there is nothing to register or remove, so such a request only brings
        // the timer up to date.
        timerStep();
        return;
    }
    const SocketHandle socket = sockets->getSocket(0);
    if (request.waitBits == 0)
    {
        // Removal drops all three slots of the socket at once. An event message that was posted
        // earlier may still arrive; onSocketEvent then finds no record and wakes nobody.
        requests.erase(socket);
        WSAAsyncSelect(socket, static_cast<HWND>(window.load()), 0, 0);
        timerStep();
        return;
    }
    // Existing records are extended: slots outside waitBits keep their waiters, while a slot that
    // is asked for again gets the new waiter and deadline without a wake for the old one. With
    // waitBits 5, slots 0 and 2 are filled with the same waiter.
    SocketWatch& watch = requests[socket];
    for (int i = 0; i < 3; ++i)
        if (request.waitBits & (1u << i))
            watch.slots[i] = Slot{makeDeadline(request.timeout), request.waiter};
    arm(socket);
    timerStep();
}

// Makes the system's event selection match the record. Each WSAAsyncSelect call replaces the
// previous one for the socket, so the events of all filled slots are combined first. The call also
// posts a message for data that is already waiting, so readiness from before the call is not lost.
// A record without waiters is cancelled and erased, which makes pointers into it invalid.
void WindowsNetworkEventListener::arm(SocketHandle socket)
{
    std::uint32_t events = 0;
    if (RequestMap::Pair* entry = requests.find(socket))
        for (int i = 0; i < 3; ++i)
            if (entry->value.slots[i].waiter != nullptr)
                events |= slotEvents[i];
    HWND target = static_cast<HWND>(window.load());
    if (events != 0)
    {
        WSAAsyncSelect(socket, target, msgSocketEvent, static_cast<long>(events));
        return;
    }
    WSAAsyncSelect(socket, target, 0, 0);
    requests.erase(socket);
    timerStep();
}

void WindowsNetworkEventListener::onSocketEvent(SocketHandle socket, std::uint32_t events)
{
    // While this count is above zero, nested timer steps return at once; the one at the end of
    // this method does their work.
    ++busy;
    try
    {
        RequestMap::Pair* entry = requests.find(socket);
        if (entry == nullptr)
        {
            WSAAsyncSelect(socket, static_cast<HWND>(window.load()), 0, 0);
        }
        else
        {
            // The waiters leave the record before anyone is woken: a wake may send a request on this thread
            // that changes or removes the record.
            Wakes woken;
            WindowsSocketResource check(socket, waitReadable, true);
            for (int i = 0; i < 3; ++i)
            {
                Slot& slot = entry->value.slots[i];
                const std::uint32_t bit = 1u << i;
                // The message may be out of date by now, so the socket is asked again without
                // waiting. A slot that is not really ready keeps its waiter and is armed again
                // below.
                if ((events & slotEvents[i]) == 0 || slot.waiter == nullptr || check.wait(bit, 0) == 0)
                    continue;
                woken.add(slot.waiter, bit);
                slot = Slot();
            }
            // Done before the wakes, so that a request sent by a woken waiter builds on a settled
            // record. The entry pointer must not be used from here on, as arm may have erased it.
            arm(socket);
            woken.wakeAll();
        }
    }
    catch (...)
    {
        --busy;
        throw;
    }
    --busy;
    timerStep();
}

// Wakes waiters whose deadline has passed and sets the window's timer for the nearest one left. It
// scans again after each round, because a wake may have added requests with deadlines that are
// already over; only a scan that finds none gives the final interval.
void WindowsNetworkEventListener::timerStep()
{
    if (busy != 0)
        return;
    std::uint32_t nearest;
    for (;;)
    {
        Waiters expired;
        nearest = takeExpired(requests, GetTickCount(), expired);
        if (expired.getCount() == 0)
            break;
        // Woken after the scan: a wake may send requests on this thread. Their own timer steps wait for
        // the next scan here.
        Wakes woken;
        woken.addAll(expired, 0);
        ++busy;
        try
        {
            woken.wakeAll();
        }
        catch (...)
        {
            --busy;
            throw;
        }
        --busy;
    }
    // Using the same timer id replaces the running timer, so there is one timer for all deadlines.
    if (void* w = window.load())
        SetTimer(static_cast<HWND>(w), timerId, nearest, nullptr);
}

void WindowsNetworkEventListener::wakeWorker()
{
    if (window.load() == nullptr)
        startWorker();
    // The message has no handler of its own: it makes GetMessageW return, and the worker's loop
    // empties the queue before dispatching it.
    PostMessageW(static_cast<HWND>(window.load()), msgWake, 0, 0);
}

// A worker that ended without its window is started once more; after that its error is the caller's.
void WindowsNetworkEventListener::startWorker()
{
    LLMutex::Hold hold(startLock);
    // The window is tested again under the lock, so when several threads arrive together, one
    // starts the worker and the others find it running.
    for (int attempt = 0; attempt < 2 && window.load() == nullptr; ++attempt)
    {
        worker.join(); // a worker that ended is idle again
        startError.release();
        // Lives on this stack and is used by the worker, so the wait below must finish before the
        // frame is left. workerProc signals it on success and on a caught start-up error.
        Notifier started;
        try
        {
            worker.start(
                MessageImpl3<WindowsNetworkEventListener*, void (WindowsNetworkEventListener::*)(Notifier*),
                             Notifier*, void>(this, &WindowsNetworkEventListener::workerProc, &started));
        }
        catch (const Exception& error)
        {
            // The thread could not be started, so nobody will signal the notifier; the wait is
            // skipped and the next attempt follows.
            startError = error.clone();
            continue;
        }
        waitUntil(started);
    }
    if (window.load() == nullptr)
    {
        if (startError.isNull())
            throw ThreadNotRunningException(CORVANE_LOC("Corvane::WindowsNetworkEventListener::startWorker"));
        startError->throwCopy();
    }
}

void WindowsNetworkEventListener::workerProc(Notifier* started)
{
    static const char* const site = "Corvane::WindowsNetworkEventListener::workerProc";
    try
    {
        HINSTANCE module = GetModuleHandleW(nullptr);
        WNDCLASSEXW known;
        known.cbSize = sizeof known;
        // The window class is shared by all listeners in the process. Two workers may both find it
        // missing and register it, so an "already exists" error counts as success.
        if (!GetClassInfoExW(module, windowClassName, &known))
        {
            WNDCLASSEXW windowClass = {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = reinterpret_cast<WNDPROC>(&staticWndProc);
            windowClass.hInstance = module;
            windowClass.lpszClassName = windowClassName;
            if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
                throw ErrNoException(CORVANE_LOC(site), GetLastError());
        }
        // The window belongs to this thread, so its messages are retrieved only here. The
        // listener's pointer goes along as the creation parameter, and staticWndProc stores it.
        HWND created =
            CreateWindowExW(0, windowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
        if (created == nullptr)
            throw ErrNoException(CORVANE_LOC(site), GetLastError());
        // Publishing the handle is what marks the worker as started, for startWorker and
        // wakeWorker alike.
        window.store(created);
    }
    catch (const Exception& error)
    {
        // Stored before the signal, so that startWorker finds the error when its wait ends.
        startError = error.clone();
        started->wakeUp(0);
        throw;
    }
    // The notifier may be gone as soon as this call has signalled it, so it is not used
    // afterwards.
    started->wakeUp(0);

    MSG message;
    while (!Thread::canFinish())
    {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        // Runs before every dispatch, so requests queued by now are registered or removed before
        // the next socket event or timer tick is handled.
        pumpQueue();
        DispatchMessageW(&message);
    }
    // Requests that came in before the end are registered, so the listener's end wakes their waiters.
    pumpQueue();
    // The handle is cleared first, so a later request sees no window and starts a new worker.
    // Windows lets only the creating thread destroy a window, so this has to happen here.
    DestroyWindow(static_cast<HWND>(window.exchange(nullptr)));
}

// Runs every queued request; an error goes to the application and the worker goes on.
void WindowsNetworkEventListener::pumpQueue()
{
    for (;;)
    {
        try
        {
            while (queue.pumpOne())
            {
            }
            return;
        }
        catch (...)
        {
            // The outer loop then continues with the requests still queued, so one failing request
            // does not hold up the rest.
            passToThreadExceptionHook(CORVANE_LOC("Corvane::WindowsNetworkEventListener::workerProc"));
        }
    }
}

std::intptr_t __stdcall WindowsNetworkEventListener::staticWndProc(void* handle, std::uint32_t message,
                                                                   std::uintptr_t wParam,
                                                                   std::intptr_t lParam)
{
    HWND w = static_cast<HWND>(handle);
    if (message == WM_NCCREATE)
    {
        // Keeps the listener's pointer with the window, since the system calls this static
        // procedure without an object. Messages that arrive before this one find a null pointer
        // and get the default handling.
        SetWindowLongPtrW(
            w, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        return DefWindowProcW(w, message, wParam, lParam);
    }
    auto* listener = reinterpret_cast<WindowsNetworkEventListener*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (listener != nullptr)
    {
        try
        {
            switch (message)
            {
            case WM_TIMER:
                listener->timerStep();
                return 0;
            case msgSocketEvent:
                // Only the event half of lParam is used; onSocketEvent asks the socket itself for
                // its state.
                listener->onSocketEvent(static_cast<SocketHandle>(wParam), WSAGETSELECTEVENT(lParam));
                return 0;
            case msgQuit:
                PostQuitMessage(0);
                return 0;
            default:
                break;
            }
        }
        catch (...)
        {
            // Exceptions stop here, because they must not pass through the system code that called
            // this procedure.
            passToThreadExceptionHook(CORVANE_LOC("Corvane::WindowsNetworkEventListener::staticWndProc"));
        }
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

} // namespace Corvane
