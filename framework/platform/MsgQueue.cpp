/*
 * Passes messages from many threads to one consumer through two lock-free linked lists. Normal
 * posts go to the front of incoming, urgent ones to the front of ready. pop takes from ready and,
 * when that is empty, has merge turn incoming round so that the oldest comes first. A non-null
 * next marks a message as linked, which is why the last one points to endOfList and not to null.
 * pumpOne runs and releases what pop returns; the cancel methods release without running.
 */
#include "framework/platform/MsgQueue.h"

#include "framework/core/StdAlloc.h"
#include "framework/platform/Thread.h"

namespace Corvane
{

namespace
{

// A message is linked before its swap publishes it (release) and read after the swap or load that finds it
// (acquire): the list heads need no stronger order.
AbstractMsg* load(const std::atomic<AbstractMsg*>& head)
{
    return head.load(std::memory_order_acquire);
}

bool swap(std::atomic<AbstractMsg*>& head, AbstractMsg*& expected, AbstractMsg* desired)
{
    return head.compare_exchange_strong(expected, desired, std::memory_order_acq_rel,
                                        std::memory_order_acquire);
}

} // namespace

MsgQueue::MsgQueue(IRuntimeAlloc* alloc) : allocator(alloc != nullptr ? alloc : &StdAlloc::getInstance()) {}

// The derived part is gone by now, so cancelAll reaches the merge and pop of this class, not their
// overrides.
MsgQueue::~MsgQueue() noexcept(false)
{
    cancelAll();
}

void MsgQueue::execute(const Functor& functor)
{
    post(ExecMsg::create(functor, *allocator));
}

bool MsgQueue::flush(bool wait)
{
    if (!wait)
        return load(ready) == nullptr && load(incoming) == nullptr;
    FlushMsg flushing;
    postUrgent(&flushing);
    // The message is a local of this frame, so the flag is tested again after each sleep: another
    // wake-up must not end the wait.
    while (!flushing.isSignalled())
        Thread::sleep(noDeadline);
    return true;
}

void MsgQueue::push(std::atomic<AbstractMsg*>& head, AbstractMsg* message)
{
    AbstractMsg* first = load(head);
    // A failed swap stores the present head in first, so the link is set anew before each try.
    do
        message->next = first != nullptr ? first : AbstractMsg::endOfList;
    while (!swap(head, first, message));
}

void MsgQueue::postTo(std::atomic<AbstractMsg*>& head, AbstractMsg* message)
{
    if (message == nullptr || message->next != nullptr)
        return;
    // Attached before the push: once linked, the message may be run and released by the consumer,
    // so it is not touched afterwards.
    message->attach(*this);
    push(head, message);
    notify();
}

void MsgQueue::post(AbstractMsg* message)
{
    postTo(incoming, message);
}

void MsgQueue::postUrgent(AbstractMsg* message)
{
    postTo(ready, message);
}

AbstractMsg* MsgQueue::pop()
{
    if (load(ready) == nullptr)
        merge();
    // Producers only add in front, and only the consumer takes: the head's link is stable.
    AbstractMsg* first = load(ready);
    while (first != nullptr)
    {
        AbstractMsg* const rest = first->next == AbstractMsg::endOfList ? nullptr : first->next;
        if (swap(ready, first, rest))
        {
            // A cleared link lets postTo accept the message again.
            first->next = nullptr;
            return first;
        }
    }
    return nullptr;
}

void MsgQueue::merge()
{
    AbstractMsg* newest = incoming.exchange(nullptr, std::memory_order_acq_rel);
    if (newest == nullptr)
        return;
    // Newest first as posted: reversed, the oldest leads and the newest ends the list.
    AbstractMsg* oldest = AbstractMsg::endOfList;
    // Posted as 1, 2, 3, the list arrives as 3, 2, 1 and leaves this loop as 1, 2, 3.
    for (AbstractMsg* m = newest; m != AbstractMsg::endOfList;)
    {
        AbstractMsg* const following = m->next;
        m->next = oldest;
        oldest = m;
        m = following;
    }
    // When ready is not empty, the swap fails and leaves its head in expected, where the search
    // for the end starts.
    AbstractMsg* expected = nullptr;
    if (swap(ready, expected, oldest))
        return;
    // Urgent posts may still come in front; the end of the list is the consumer's alone.
    AbstractMsg* last = expected;
    while (last->next != AbstractMsg::endOfList)
        last = last->next;
    last->next = oldest;
}

bool MsgQueue::pumpOne()
{
    AbstractMsg* message = pop();
    if (message == nullptr)
        return false;
    current = message;
    try
    {
        message->run();
    }
    catch (...)
    {
        current = nullptr;
        message->release();
        throw;
    }
    current = nullptr;
    message->release();
    return true;
}

void MsgQueue::cancelAll()
{
    merge();
    while (AbstractMsg* message = pop())
    {
        message->cancel();
        message->release();
    }
}

void MsgQueue::cancelOne(AbstractMsg* message)
{
    merge();
    AbstractMsg* first = load(ready);
    // The head needs a swap because urgent posts compete for it. If one gets in front, first
    // changes, the loop ends and the search below finds the message further back.
    while (first == message)
    {
        AbstractMsg* const rest = message->next == AbstractMsg::endOfList ? nullptr : message->next;
        if (swap(ready, first, rest))
        {
            message->next = nullptr;
            message->cancel();
            message->release();
            return;
        }
    }
    for (AbstractMsg* m = first; m != nullptr && m != AbstractMsg::endOfList; m = m->next)
        if (m->next == message)
        {
            m->next = message->next;
            message->next = nullptr;
            message->cancel();
            message->release();
            return;
        }
}

} // namespace Corvane
