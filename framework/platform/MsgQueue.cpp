#include "framework/platform/MsgQueue.h"

#include "framework/core/StdAlloc.h"
#include "framework/platform/Thread.h"

namespace Corvane
{

namespace
{

AbstractMsg* load(AbstractMsg* volatile& head)
{
    return __atomic_load_n(&head, __ATOMIC_ACQUIRE);
}

bool swap(AbstractMsg* volatile& head, AbstractMsg*& expected, AbstractMsg* desired)
{
    return __atomic_compare_exchange_n(&head, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

} // namespace

MsgQueue::MsgQueue(IRuntimeAlloc* alloc) : allocator(alloc != nullptr ? alloc : &StdAlloc::getInstance()) {}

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
    while (!flushing.isSignalled())
        Thread::sleep(noDeadline);
    return true;
}

void MsgQueue::push(AbstractMsg* volatile& head, AbstractMsg* message)
{
    AbstractMsg* first = load(head);
    do
        message->next = first != nullptr ? first : AbstractMsg::endOfList;
    while (!swap(head, first, message));
}

void MsgQueue::postTo(AbstractMsg* volatile& head, AbstractMsg* message)
{
    if (message == nullptr || message->next != nullptr)
        return;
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
            first->next = nullptr;
            return first;
        }
    }
    return nullptr;
}

void MsgQueue::merge()
{
    AbstractMsg* newest = __atomic_exchange_n(&incoming, nullptr, __ATOMIC_ACQ_REL);
    if (newest == nullptr)
        return;
    // Newest first as posted: reversed, the oldest leads and the newest ends the list.
    AbstractMsg* oldest = AbstractMsg::endOfList;
    for (AbstractMsg* m = newest; m != AbstractMsg::endOfList;)
    {
        AbstractMsg* const following = m->next;
        m->next = oldest;
        oldest = m;
        m = following;
    }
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
