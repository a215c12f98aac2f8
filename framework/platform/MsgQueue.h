// A queue that lets any thread hand work to one consumer thread: producers post without a lock, the consumer
// pops and runs one message at a time in the order they were posted (urgent ones first). The queue has no
// thread of its own: a derived queue says how the consumer is woken (notify) and calls pumpOne there.
// Pending messages belong to the queue; destroying it cancels and releases them without running them.
//
// post, postUrgent, execute and flush: any thread. pop, merge, pumpOne, cancelAll, cancelOne: the
// consumer only (or a thread that knows no consumer runs). A flush that waits must not come from the
// consumer.
#pragma once

#include <atomic>

#include "framework/core/IRuntimeAlloc.h"
#include "framework/platform/IExecutor.h"
#include "framework/platform/QueueMessages.h"

namespace Corvane
{

class MsgQueue : public IExecutor
{
public:
    // execute takes its messages and functor copies from the allocator (null: the heap).
    explicit MsgQueue(IRuntimeAlloc* allocator = nullptr);
    MsgQueue(const MsgQueue&) = delete;
    MsgQueue& operator=(const MsgQueue&) = delete;
    // Cancels and releases every pending message.
    ~MsgQueue() noexcept(false) override;

    // What the allocator or the functor's copy raises; nothing is posted then.
    void execute(const Functor& functor) override;
    bool flush(bool wait) override;

    // A null message or one that is linked already is ignored.
    virtual void post(AbstractMsg* message);
    // Runs before everything pending.
    virtual void postUrgent(AbstractMsg* message);
    // Wakes the consumer; called after every post.
    virtual void notify() = 0;
    // The next message (its link cleared), or null.
    virtual AbstractMsg* pop();
    // Moves the posted messages, oldest first, behind the ready ones.
    virtual void merge();
    // Runs and releases the next message; false when there was none.
    virtual bool pumpOne();

    void cancelAll();
    // Cancels and releases the message when it is pending; nothing otherwise.
    void cancelOne(AbstractMsg* message);

    [[nodiscard]] AbstractMsg* getCurrent() const { return current; }

private:
    static void push(std::atomic<AbstractMsg*>& head, AbstractMsg* message);
    void postTo(std::atomic<AbstractMsg*>& head, AbstractMsg* message);

    // The consumer's end and the producers' end on cache lines of their own: a post does not take the
    // consumer's line away from it.
    alignas(64) std::atomic<AbstractMsg*> ready{nullptr};
    AbstractMsg* current = nullptr;
    IRuntimeAlloc* allocator;
    alignas(64) std::atomic<AbstractMsg*> incoming{nullptr};
};

} // namespace Corvane
