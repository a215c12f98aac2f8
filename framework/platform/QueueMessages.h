// The messages of a MsgQueue. AbstractMsg is the link and the four steps a queue takes with a message;
// ExecMsg runs a functor copy and goes back to the allocator it came from; NotifyMsg is a message a thread
// waits for (its release wakes that thread); FlushMsg discards everything pending in its queue.
// A queued message belongs to the queue until its release; the release decides what happens to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/AllocInBuffer.h"
#include "framework/core/IMessage.h"
#include "framework/core/IRuntimeAlloc.h"
#include "framework/platform/Notifier.h"

namespace Corvane
{

class MsgQueue;

class AbstractMsg
{
public:
    // The link of a queued message: the next one, or endOfList after the last. Null while the message is
    // in no queue.
    AbstractMsg* next = nullptr;

    AbstractMsg() = default;
    AbstractMsg(const AbstractMsg&) = delete;
    AbstractMsg& operator=(const AbstractMsg&) = delete;
    // Releases the messages still linked behind this one.
    virtual ~AbstractMsg() noexcept(false);
    // Told the queue it is posted to.
    virtual void attach(MsgQueue& queue) {}
    virtual void run() = 0;
    // Called instead of run when the queue discards the message.
    virtual void cancel() {}
    // The queue is done with the message; by default it is deleted.
    virtual void release() { delete this; }

    // Releases a message; null is ignored.
    static void release(AbstractMsg* message)
    {
        if (message != nullptr)
            message->release();
    }

    static AbstractMsg* const endOfList;
};

// A functor copy in the queue's allocator: the message and the copy share one block, which goes back to
// the allocator on release. An exception that escapes the functor goes to the application's
// thread-exception hook and the queue goes on.
class ExecMsg : public AbstractMsg
{
public:
    // What the allocator or the functor's copy raises; the block is then given back.
    static ExecMsg* create(const IMessage<void>& functor, IRuntimeAlloc& allocator);
    ~ExecMsg() noexcept(false) override;
    void run() override;
    // Ends the functor copy and the message and gives the block back to its allocator.
    void release() override;

private:
    ExecMsg(IRuntimeAlloc& origin, std::size_t blockSize, const IMessage<void>& functor);

    IRuntimeAlloc* origin;
    std::size_t blockSize;
    // The room behind the message, where the functor copy lives.
    AllocInBuffer tail;
    IMessage<void>* functor;
};

// A message that a thread waits for: its release wakes the thread that made it (with 0).
class NotifyMsg : public AbstractMsg, public Notifier
{
public:
    void release() override { wakeUp(0); }
};

// Posted urgently by a flush that waits: running it cancels everything pending in its queue.
class FlushMsg : public NotifyMsg
{
public:
    void attach(MsgQueue& queue) override;
    void run() override;
    void cancel() override { cancelled = true; }
    [[nodiscard]] bool wasCancelled() const { return cancelled; }

private:
    bool cancelled = false;
    MsgQueue* queue = nullptr;
};

} // namespace Corvane
