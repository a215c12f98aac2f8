// Test helper: a thread message that calls a lambda. Given a counter, every copy of the message adds one
// to it while it lives, so a test can see that the thread released all its copies.
#pragma once

#include <atomic>
#include <cstddef>

#include "framework/core/IMessage.h"

namespace CorvaneTest
{

template <class F> class RunMessage : public Corvane::IMessage<void>
{
public:
    explicit RunMessage(F f, std::atomic<int>* living = nullptr) : fn(f), living(living) { count(1); }
    RunMessage(const RunMessage& other) : fn(other.fn), living(other.living) { count(1); }
    ~RunMessage() noexcept(false) override { count(-1); }
    void operator()() const override { fn(); }
    std::size_t getObjectSize() const override { return ICloneable::clonedObjectSize<RunMessage>(); }
    ICloneable* clone() const override { return new RunMessage(*this); }
    ICloneable* cloneInto(Corvane::IRuntimeAlloc& alloc) const override
    {
        return ICloneable::cloneObjectInto(*this, alloc);
    }

private:
    void count(int delta)
    {
        if (living)
            *living += delta;
    }

    F fn;
    std::atomic<int>* living;
};

// The message that calls f; counts its living copies in *living when given.
template <class F> RunMessage<F> runMessage(F f, std::atomic<int>* living = nullptr)
{
    return RunMessage<F>(f, living);
}

} // namespace CorvaneTest
