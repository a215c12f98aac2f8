/*
 * Checks message objects that tie a function, or an object and its member function, to an optional
 * bound last argument and are then called through IMessage. The small callees return numbers that
 * show which arguments arrived. Later cases copy the messages to the heap, into a fixed buffer and
 * into a pool, call the copies and delete them through ICloneable. The call log and the counters
 * in Tracked are static state, so a test that relies on them sets them first or restores them
 * afterwards.
 */
#include "framework/core/MessageImpl.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/AllocInBuffer.h"
#include "framework/core/AllocatorLimitException.h"
#include "framework/core/PoolAlloc.h"
#include "framework/core/VarArgDecl.h"

using namespace Corvane;

namespace
{

std::vector<std::string> calls;

void record(int id, bool* flag)
{
    calls.push_back("record " + std::to_string(id));
    *flag = true;
}

int scaled(int value, int factor)
{
    return value * factor;
}

// Each argument gets its own decimal digit, so a swapped order shows in the result: (1, 2) with 3
// bound gives 123.
int joined(int a, int b, int bound)
{
    return a * 100 + b * 10 + bound;
}

// One target is overwritten and the other accumulates, so two calls can be told from one.
void score(int id, VarArgDecl<int*, unsigned*> pack)
{
    *pack.get<0>() = id;
    *pack.get<1>() += 7;
}

void fail(int, int)
{
    throw std::runtime_error("callee failed");
}

// The methods read base at the time of the call, which lets a test tell a stored pointer from a
// stored copy of the object.
struct Counter
{
    int base = 0;
    int add(int n) { return base + n; }
    int addBound(int n, int bound) { return base + n * bound; }
    void bump() { ++base; }
};

// A bound value that counts its live copies and can refuse to be copied.
struct Tracked
{
    static int live;
    static bool refuseCopy;
    int value;
    explicit Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& o) : value(o.value)
    {
        // The throw comes before the count goes up. The destructor does not run for an object
        // whose constructor threw, so live stays balanced.
        if (refuseCopy)
            throw std::runtime_error("copy refused");
        ++live;
    }
    ~Tracked() { --live; }
};
int Tracked::live = 0;
bool Tracked::refuseCopy = false;

// By value on purpose: the argument is copied.
int readTracked(int n, Tracked t) // NOLINT(performance-unnecessary-value-param)
{
    return n + t.value;
}

using IntMessage = IMessage<int, int>;

} // namespace

TEST(MessageImplTest, FunctionWithBoundValueCallsThrough)
{
    calls.clear();
    bool flag = false;
    MessageImpl2Fn<void (*)(int, bool*), bool*, void, int> m(&record, &flag);
    // Calling through a const reference to the interface needs a const call operator that works
    // without knowing the concrete message type.
    const IMessage<void, int>& msg = m;
    msg(42);
    EXPECT_TRUE(flag);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "record 42");

    MessageImpl2Fn<int (*)(int, int, int), int, int, int, int> two(&joined, 3);
    EXPECT_EQ(two(1, 2), 123);
}

TEST(MessageImplTest, BoundPackReachesTheFunction)
{
    int id = 0;
    unsigned total = 1;
    // The pack holds pointers, so both calls act on the same variables: id ends as the last
    // argument, 11, and total goes 1, 8, 15.
    MessageImpl2Fn<void (*)(int, VarArgDecl<int*, unsigned*>), VarArgDecl<int*, unsigned*>, void, int> m(
        &score, VarArgDecl<int*, unsigned*>(&id, &total));
    m(9);
    m(11);
    EXPECT_EQ(id, 11);
    EXPECT_EQ(total, 15u);
}

TEST(MessageImplTest, MemberFunctionsSeeTheObjectAsItIsNow)
{
    Counter counter;
    MessageImpl2Mbr<Counter*, int (Counter::*)(int), int, int> plain(&counter, &Counter::add);
    // The bound 10 arrives as the second argument of addBound: 0 + 5 * 10 = 50, and 1050 once base
    // is 1000.
    MessageImpl3<Counter*, int (Counter::*)(int, int), int, int, int> bound(&counter, &Counter::addBound, 10);
    MessageImpl2Mbr<Counter*, void (Counter::*)(), void> noArgs(&counter, &Counter::bump);
    EXPECT_EQ(plain(5), 5);
    EXPECT_EQ(bound(5), 50);
    counter.base = 1000;
    EXPECT_EQ(plain(5), 1005);
    EXPECT_EQ(bound(5), 1050);
    noArgs();
    noArgs();
    EXPECT_EQ(counter.base, 1002);
}

TEST(MessageImplTest, CalleeExceptionPropagates)
{
    MessageImpl2Fn<void (*)(int, int), int, void, int> m(&fail, 0);
    EXPECT_THROW(m(1), std::runtime_error);
}

TEST(MessageImplTest, CopiesBehaveLikeTheOriginal)
{
    Counter counter;
    counter.base = 7;
    MessageImpl2Fn<int (*)(int, int), int, int, int> fn(&scaled, 3);
    MessageImpl2Mbr<Counter*, int (Counter::*)(int), int, int> mbr(&counter, &Counter::add);
    MessageImpl3<Counter*, int (Counter::*)(int, int), int, int, int> mbr3(&counter, &Counter::addBound, 4);
    // The general form takes a ready function object instead of separate parts; here it already
    // carries the bound 5, so 2 gives 10.
    MessageImpl<FuncWithArgs<int, int (*)(int, int), int>, int, int> generic(
        FuncWithArgs<int, int (*)(int, int), int>(&scaled, 5));
    struct Case
    {
        const char* name;
        const IntMessage& msg;
        int expected; // for the argument 2
    };
    // For the argument 2: 2 * 3 = 6, 7 + 2 = 9, 7 + 2 * 4 = 15 and 2 * 5 = 10. The table keeps
    // references, so the four messages must outlive it.
    const Case cases[] = {
        {"function", fn, 6}, {"member", mbr, 9}, {"member+bound", mbr3, 15}, {"generic", generic, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.msg(2), c.expected);

        std::unique_ptr<ICloneable> heap(c.msg.clone());
        // Equal dynamic types show that cloning through the interface did not slice the message.
        EXPECT_EQ(typeid(*heap), typeid(c.msg));
        EXPECT_EQ(dynamic_cast<IntMessage&>(*heap)(2), c.expected);

        alignas(16) unsigned char area[256];
        AllocInBuffer buffer(area, sizeof area);
        buffer.alloc(8); // the copy is not the first block
        // Measured after the first block, so that the difference below is the size of the clone
        // alone.
        const std::size_t before = buffer.getUsed();
        ICloneable* placed = c.msg.cloneInto(buffer);
        EXPECT_EQ(buffer.getUsed() - before, c.msg.getObjectSize());
        EXPECT_EQ(c.msg.getObjectSize() % 8, 0u);
        // sizeof sees the static type IntMessage here, so this is a lower bound: the interface
        // part plus one more pointer.
        EXPECT_GE(c.msg.getObjectSize(), sizeof(void*) + sizeof(c.msg));
        auto* asMsg = dynamic_cast<IntMessage*>(placed);
        ASSERT_NE(asMsg, nullptr);
        EXPECT_EQ((*asMsg)(2), c.expected);
        // A copy of the copy is as good.
        std::unique_ptr<ICloneable> second(asMsg->clone());
        EXPECT_EQ(dynamic_cast<IntMessage&>(*second)(2), c.expected);
        // A plain delete is enough to hand the block back to the buffer, so the buffer must still
        // exist at this point.
        delete placed;
        EXPECT_EQ(buffer.getUsed(), before);
    }
}

TEST(MessageImplTest, BoundValueLivesAndDiesWithEachCopy)
{
    Tracked::live = 0;
    {
        MessageImpl2Fn<int (*)(int, Tracked), Tracked, int, int> m(&readTracked, Tracked(40));
        // The temporary Tracked(40) is gone by the end of the previous statement; what is left is
        // the copy inside m.
        EXPECT_EQ(Tracked::live, 1);
        std::unique_ptr<ICloneable> heap(m.clone());
        alignas(16) unsigned char area[128];
        AllocInBuffer buffer(area, sizeof area);
        ICloneable* placed = m.cloneInto(buffer);
        // One bound value each in m, the heap clone and the clone in the buffer. A count of 3 also
        // shows that no temporary copy was left behind.
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(dynamic_cast<IntMessage&>(*placed)(2), 42);
        // No smart pointer owns this clone. Without the explicit delete its bound value would
        // never be destroyed and the final count would not be 0.
        delete placed;
        EXPECT_EQ(Tracked::live, 2);
        EXPECT_EQ(buffer.getUsed(), 0u);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(MessageImplTest, FailedCloneIntoLeavesTheAllocatorAsItWas)
{
    MessageImpl2Fn<int (*)(int, Tracked), Tracked, int, int> m(&readTracked, Tracked(1));

    alignas(16) unsigned char area[128];
    AllocInBuffer buffer(area, sizeof area);
    // With 16 bytes in use beforehand, giving back just the failed block (16 left) differs from
    // emptying the whole buffer (0 left).
    buffer.alloc(16);
    Tracked::refuseCopy = true;
    EXPECT_THROW(m.cloneInto(buffer), std::runtime_error);
    // The flag is static and would make later copies of Tracked throw too. EXPECT_THROW does not
    // end the test on failure, so this line is still reached.
    Tracked::refuseCopy = false;
    EXPECT_EQ(buffer.getUsed(), 16u);

    // One byte less than the clone needs, which pins the exact limit. The request must be refused
    // before anything is counted as used.
    AllocInBuffer tiny(area, m.getObjectSize() - 1);
    EXPECT_THROW(m.cloneInto(tiny), AllocatorLimitException);
    EXPECT_EQ(tiny.getUsed(), 0u);
}

TEST(MessageImplTest, CopyInAPoolGoesBackToThePool)
{
    PoolAlloc pool;
    Counter counter;
    counter.base = 1;
    MessageImpl3<Counter*, int (Counter::*)(int, int), int, int, int> m(&counter, &Counter::addBound, 3);
    ICloneable* first = m.cloneInto(pool);
    EXPECT_GE(PoolAlloc::blockSize(first), m.getObjectSize());
    EXPECT_EQ(dynamic_cast<IntMessage&>(*first)(2), 7);
    delete first;
    // The freed block is the one the next copy gets.
    ICloneable* second = m.cloneInto(pool);
    // Only the addresses are compared; the object behind first no longer exists.
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    delete second;
}
