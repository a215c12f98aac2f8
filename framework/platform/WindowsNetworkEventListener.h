// The network event listener of this platform: one worker thread owns a hidden message-only window, asks the
// socket library to report socket events to it, and wakes the registered waiters. Requests reach the worker
// through the listener's message queue, so the request map, the window and the timer belong to the worker.
// The worker starts with the first request and runs until the listener is destroyed (which must not happen
// on the worker itself). Map nodes and queue messages come from the listener's pool.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/KeyOrder.h"
#include "framework/core/Map.h"
#include "framework/core/PoolAlloc.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/RuntimeAllocFactory.h"
#include "framework/platform/Deadline.h"
#include "framework/platform/INetworkEventListener.h"
#include "framework/platform/LLMutex.h"
#include "framework/platform/MsgQueue.h"
#include "framework/platform/Thread.h"

namespace Corvane
{

class Exception;

class WindowsNetworkEventListener : public INetworkEventListener
{
public:
    // Messages of the worker window.
    enum : std::uint32_t
    {
        msgSocketEvent = 0x8002,
        msgQuit = 0x8003,
        msgWake = 0x8004,
        timerId = 95
    };

    // One kind of readiness of a socket: the waiter and its deadline.
    struct Slot
    {
        Deadline deadline = noDeadline;
        IWaitingObject* waiter = nullptr;
    };
    // Slots in the order readable, writable, exceptional.
    struct SocketWatch
    {
        Slot slots[3];
    };
    using RequestMap = Map<SocketHandle, SocketWatch, NaturalOrder, RuntimeAllocFactory>;

    WindowsNetworkEventListener();
    WindowsNetworkEventListener(const WindowsNetworkEventListener&) = delete;
    WindowsNetworkEventListener& operator=(const WindowsNetworkEventListener&) = delete;
    // Ends the worker (when it ever started) and wakes every waiter still registered with -1.
    ~WindowsNetworkEventListener() noexcept(false) override;

    // NoCurrentThreadException for a thread without a Thread. From the worker itself (inside a wake) the
    // request is processed before the call returns. When the worker cannot make its window even after a
    // second start, the error that stopped it is raised here.
    void sendRequest(const Request& request) override;

    // Registered sockets; for tests, read while no request is in flight.
    [[nodiscard]] std::size_t getWatchCount() const { return requests.getCount(); }

    // The waiters of the slots whose deadline is at or before now leave the map into `expired` (records left
    // without waiters go); returns the time left before the nearest remaining deadline (waitUnlimited for
    // none). Deadlines compare by the signed difference of tick values.
    template <class Out> static std::uint32_t takeExpired(RequestMap& map, std::uint32_t now, Out& expired);

private:
    class Queue : public MsgQueue
    {
    public:
        explicit Queue(WindowsNetworkEventListener& owner);
        void notify() override;

    private:
        WindowsNetworkEventListener& listener;
    };
    class MsgRequest;

    void processRequest(const Request& request);
    void arm(SocketHandle socket);
    void onSocketEvent(SocketHandle socket, std::uint32_t events);
    void timerStep();
    void wakeWorker();
    void startWorker();
    void workerProc(Notifier* started);
    void pumpQueue();
    static std::intptr_t __stdcall staticWndProc(void* window, std::uint32_t message, std::uintptr_t wParam,
                                                 std::intptr_t lParam);

    PoolAlloc pool;
    RequestMap requests;
    std::atomic<void*> window{nullptr};
    Thread worker;
    std::int32_t busy = 0;
    // Serialises the starts of the worker; the error that ended a start without a window.
    LLMutex startLock;
    RefCntPtr<Exception> startError;
    Queue queue;
};

template <class Out>
std::uint32_t WindowsNetworkEventListener::takeExpired(RequestMap& map, std::uint32_t now, Out& expired)
{
    std::uint32_t nearest = waitUnlimited;
    RequestMap::Iterator it = map.getFwIter();
    while (it.hasItems())
    {
        RequestMap::Pair& entry = it.peek();
        bool waiting = false;
        for (Slot& slot : entry.value.slots)
        {
            if (slot.waiter == nullptr)
                continue;
            const std::uint32_t left = timeLeftAt(slot.deadline, now);
            if (left == 0)
            {
                expired.add(slot.waiter);
                slot = Slot();
                continue;
            }
            waiting = true;
            if (left < nearest)
                nearest = left;
        }
        if (waiting)
            it.getNext();
        else
            map.destroyNode(map.removeAt(it));
    }
    return nearest;
}

} // namespace Corvane
