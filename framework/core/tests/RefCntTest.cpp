// Reference counting, counted pointers, interface lookup, rings of shared copies and cloning.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <windows.h>

#include "CountingAlloc.h"
#include "framework/core/AllocInBuffer.h"
#include "framework/core/AllocatorLimitException.h"
#include "framework/core/ICloneable.h"
#include "framework/core/IInterface.h"
#include "framework/core/IRndFileHandle.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/InterfaceNotImplementedException.h"
#include "framework/core/RefCntObj.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/SharedResource.h"

using namespace Corvane;
using CorvaneTest::CountingAlloc;

namespace
{

struct Counted : RefCntObj
{
    explicit Counted(int* destroyed = nullptr) : destroyed(destroyed) {}
    // The base has to permit exceptions here, because an overriding destructor may not have a
    // looser exception specification than the one it overrides.
    virtual ~Counted() noexcept(false)
    {
        if (destroyed)
            ++*destroyed;
    }
    int* destroyed;
};

TEST(RefCntObjTest, CounterWords)
{
    struct Step
    {
        const char* what;
        unsigned long word;
    };
    Counted c;
    // The top bit marks single-thread mode and the low bits count the holders, so a new object has
    // the mark and no holder.
    EXPECT_EQ(c.getRefCounter(), 0x80000000u);
    c.addRef();
    EXPECT_EQ(c.getRefCounter(), 0x80000001u);
    c.addRef();
    EXPECT_FALSE(c.release());
    // release() reports that the last holder is gone but does not destroy the object; this one
    // lives on the stack and is read again below.
    EXPECT_TRUE(c.release());
    EXPECT_EQ(c.getRefCounter(), 0x80000000u);

    // Multi-thread mode keeps the holders and dies at 0.
    Counted m;
    m.addRef();
    m.addRef();
    m.setMultiThreaded();
    // Switching clears the top bit and keeps the two holders, leaving a plain 2.
    EXPECT_EQ(m.getRefCounter(), 2u);
    EXPECT_FALSE(m.release());
    EXPECT_TRUE(m.release());

    // An embedded object never reaches its last holder.
    for (bool multi : {false, true})
    {
        Counted e;
        e.setEmbedded();
        e.addRef();
        if (multi)
            e.setMultiThreaded();
        // The bit 0x40000000 marks an embedded object and survives the switch; just the top bit
        // differs between the two modes.
        EXPECT_EQ(e.getRefCounter(), multi ? 0x40000001u : 0xC0000001u);
        // The single holder leaves, yet the answer is false: an embedded object belongs to what
        // surrounds it and must not be deleted through its counter.
        EXPECT_FALSE(e.release());
    }
}

TEST(RefCntObjTest, CopiesAndAssignmentNeverCopyTheCounter)
{
    Counted a;
    a.addRef();
    a.addRef();
    Counted b(a);
    // The holders of a know nothing about b, so the copy starts without any.
    EXPECT_EQ(b.getRefCounter(), 0x80000000u);
    b.addRef();
    a = b;
    // Assignment replaces the contents, not the holders: a keeps its 2 although b has 1.
    EXPECT_EQ(a.getRefCounter(), 0x80000002u);
    EXPECT_EQ(b.getRefCounter(), 0x80000001u);
}

struct SharedCount
{
    Counted* object;
    int rounds;
};

DWORD WINAPI hammer(LPVOID arg)
{
    SharedCount* s = static_cast<SharedCount*>(arg);
    for (int i = 0; i < s->rounds; ++i)
    {
        // The test holds its own reference during the run, so these pairs never bring the count to
        // 0.
        s->object->addRef();
        s->object->release();
    }
    return 0;
}

TEST(RefCntObjTest, MultiThreadCountingIsExact)
{
    Counted c;
    c.addRef();
    // The mode has to change before the first thread starts; plain counting could lose updates
    // between threads.
    c.setMultiThreaded();
    SharedCount s{&c, 200000};
    HANDLE threads[4];
    for (HANDLE& h : threads)
        h = CreateThread(nullptr, 0, &hammer, &s, 0, nullptr);
    // The threads use s and c on this stack frame, so the test must not go on before they have
    // ended.
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE h : threads)
        CloseHandle(h);
    EXPECT_EQ(c.getRefCounter(), 1u);
    EXPECT_TRUE(c.release());
}

TEST(RefCntPtrTest, HoldersCopiesAndSelfAssignment)
{
    int destroyed = 0;
    {
        RefCntPtr<Counted> p(new Counted(&destroyed));
        EXPECT_EQ(p->getRefCounter(), 0x80000001u);
        RefCntPtr<Counted> q(p);
        EXPECT_EQ(p->getRefCounter(), 0x80000002u);
        // Self-assignment must neither lose the object nor leave an extra holder behind, which the
        // unchanged count of 2 shows.
        q = q;
        q = p;
        EXPECT_EQ(p->getRefCounter(), 0x80000002u);
        // The result tells whether the pointer held something, not whether the object died: p
        // still holds it, and nothing has been destroyed yet.
        EXPECT_TRUE(q.release());
        EXPECT_TRUE(q.isNull());
        EXPECT_FALSE(q.release());
        EXPECT_EQ(destroyed, 0);
        q = new Counted(&destroyed);
        p = q; // the first object loses its last holder
        // p held the last reference to the first object, so assigning the second one destroys the
        // first at once.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(p.get(), q.get());
    }
    EXPECT_EQ(destroyed, 2);
}

struct ThrowingDestructor : Counted
{
    explicit ThrowingDestructor(int* destroyed) : Counted(destroyed) {}
    // When this body throws, the base destructor still runs during unwinding, which is why the
    // test finds the destruction counted once.
    ~ThrowingDestructor() noexcept(false) override { throw std::runtime_error("destructor fails"); }
};

TEST(RefCntPtrTest, RaisingDestructorLeavesTheHolderEmpty)
{
    int destroyed = 0;
    RefCntPtr<Counted> p(new ThrowingDestructor(&destroyed));
    EXPECT_THROW(p.release(), std::runtime_error);
    // The pointer must be empty even after the exception, or its own destructor would release the
    // dead object a second time.
    EXPECT_TRUE(p.isNull());
    EXPECT_FALSE(p.release());
    EXPECT_EQ(destroyed, 1);
}

// --- interfaces ---------------------------------------------------------------------------------

class SeqOnly : public ISeqFileHandle
{
public:
    std::size_t read(void*, std::size_t) override { return 0; }
    std::size_t write(const void*, std::size_t size) override { return size; }
    std::size_t peek(void*, std::size_t) override { return 0; }
    bool canRead() override { return false; }
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override { return false; }
};

// The overloads with a position would hide the sequential read and write of the base, so the using
// declarations bring those back into view.
class SeqAndRnd : public SeqOnly, public IRndFileHandle
{
public:
    using SeqOnly::read;
    using SeqOnly::write;
    std::size_t read(void*, std::size_t, std::uint64_t) override { return 0; }
    std::size_t write(const void*, std::size_t size, std::uint64_t) override { return size; }
    void setSize(std::uint64_t) override {}
    std::uint64_t size() override { return 7; }
};

// Answers requests with a member object.
class Delegating : public IInterface
{
public:
    const void* handleIfcRequest(const IInterfaceRequest& request) const override
    {
        // The object's own interfaces come first; the member is asked just for what the object
        // itself cannot answer.
        const void* own = IInterface::handleIfcRequest(request);
        return own != nullptr ? own : static_cast<const IInterface&>(member).handleIfcRequest(request);
    }
    SeqAndRnd member;
};

TEST(IInterfaceTest, LookupByType)
{
    SeqOnly seq;
    // findIfc answers a missing interface with null, while getIfc raises for the same request.
    EXPECT_EQ(seq.findIfc<IRndFileHandle>(), nullptr);
    try
    {
        seq.getIfc<IRndFileHandle>();
        FAIL() << "no exception";
    }
    catch (const InterfaceNotImplementedException& e)
    {
        EXPECT_TRUE(e.getIfcType() == typeid(IRndFileHandle));
        EXPECT_TRUE(e.getObjectType() == typeid(SeqOnly));
        // The lookup records no source position, so the location in the exception is empty.
        EXPECT_EQ(e.getLocation().line, 0);
        EXPECT_STREQ(e.getLocation().function, "");
    }

    RefCntPtr<ISeqFileHandle> both(new SeqAndRnd);
    // Crosses from one base to its sibling, which the object behind the pointer has to support at
    // run time.
    IRndFileHandle& rnd = both->getIfc<IRndFileHandle>();
    EXPECT_EQ(rnd.size(), 7u);
    // One counter for both interfaces.
    EXPECT_EQ(&static_cast<RefCntObj&>(rnd), &static_cast<RefCntObj&>(*both));

    Delegating d;
    // Delegating implements neither file interface, so the pointers found must lead into its
    // member.
    EXPECT_EQ(d.findIfc<IRndFileHandle>(), static_cast<IRndFileHandle*>(&d.member));
    EXPECT_EQ(&d.getIfc<ISeqFileHandle>(), static_cast<ISeqFileHandle*>(&d.member));
}

// --- rings of shared copies --------------------------------------------------------------------

struct Finisher : SharedResource
{
    explicit Finisher(int* f) : finished(f) {}
    // The base part is still linked while this body runs, so isShared() tells whether other copies
    // remain. Just the last one of a ring finishes the resource.
    ~Finisher()
    {
        if (!isShared())
            ++*finished;
    }
    int* finished;
};

TEST(SharedResourceTest, RingOfThreeFinishesOnce)
{
    int finished = 0;
    {
        auto* first = new Finisher(&finished);
        // The generated copy constructor copies the base as well, and that is what joins the new
        // object to the ring.
        auto* second = new Finisher(*first);
        auto* third = new Finisher(*second);
        // Deleting the first and the third leaves the middle one alone, so the ring must close
        // correctly whichever member goes.
        delete first;
        delete third;
        EXPECT_EQ(finished, 0);
        EXPECT_FALSE(second->isShared());
        delete second;
    }
    EXPECT_EQ(finished, 1);

    // Assignment keeps each object in its own ring.
    int other = 0;
    Finisher a(&finished), b(&other);
    Finisher c(b); // NOLINT(performance-unnecessary-copy-initialization): the copy joins b's ring
    // The generated assignment copies the finished pointer but not the ring membership, so a stays
    // alone and now reports to other.
    a = c;
    EXPECT_FALSE(a.isShared());
    EXPECT_TRUE(c.isShared());
    // Unlinking an object that is already alone must be harmless.
    a.unlink();
    EXPECT_FALSE(a.isShared());
}

// --- cloning ------------------------------------------------------------------------------------

struct Sheep : ICloneable
{
    explicit Sheep(std::string n, bool failCopy = false) : name(std::move(n)), failCopy(failCopy) {}
    // The flag travels with the copy and is tested once the members exist, so a failing copy also
    // has a finished string to clean up.
    Sheep(const Sheep& o) : name(o.name), failCopy(o.failCopy)
    {
        if (failCopy)
            throw std::runtime_error("copy fails");
    }
    std::size_t getObjectSize() const override { return clonedObjectSize<Sheep>(); }
    ICloneable* clone() const override { return new Sheep(*this); }
    // The helper needs the concrete type to copy, which is why each cloneable class writes these
    // small overrides itself.
    ICloneable* cloneInto(IRuntimeAlloc& alloc) const override { return cloneObjectInto(*this, alloc); }

    std::string name;
    bool failCopy;
};

TEST(ICloneableTest, CloneIntoAllocatorAndBack)
{
    CountingAlloc counting;
    Sheep dolly("dolly");
    EXPECT_EQ(dolly.getObjectSize() % sizeof(void*), 0u);
    ICloneable* copy = dolly.cloneInto(counting);
    EXPECT_EQ(counting.lastAllocSize, dolly.getObjectSize());
    EXPECT_EQ(static_cast<Sheep*>(copy)->name, "dolly");
    // The caller uses an ordinary delete, yet the memory has to return to the allocator it came
    // from, with the same size that was requested.
    delete copy;
    EXPECT_EQ(counting.outstanding(), 0u);
    EXPECT_EQ(counting.lastDeallocSize, dolly.getObjectSize());
    EXPECT_EQ(counting.sizeMismatches, 0);

    ICloneable* heapCopy = dolly.clone();
    EXPECT_EQ(static_cast<Sheep*>(heapCopy)->name, "dolly");
    delete heapCopy;
}

TEST(ICloneableTest, FailuresLeaveNothingBehind)
{
    Sheep dolly("dolly");
    // Sixteen bytes cannot hold a virtual table pointer and a string, so the allocator must
    // refuse.
    alignas(8) unsigned char small[16];
    AllocInBuffer tooSmall(small, sizeof(small));
    EXPECT_THROW(dolly.cloneInto(tooSmall), AllocatorLimitException);
    EXPECT_EQ(tooSmall.getUsed(), 0u);

    // A copy constructor that raises gives the block back to its owner.
    alignas(8) unsigned char room[256];
    AllocInBuffer buffer(room, sizeof(room));
    Sheep failing("black", false);
    failing.failCopy = true;
    EXPECT_THROW(failing.cloneInto(buffer), std::runtime_error);
    // The block was already taken when the copy constructor threw, so this 0 shows that it was
    // given back.
    EXPECT_EQ(buffer.getUsed(), 0u);

    // A clone placed in a buffer is aligned for its virtual table and returns its block.
    buffer.alloc(1);
    ICloneable* copy = dolly.cloneInto(buffer);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy) % alignof(Sheep), 0u);
    delete copy;
    // The clone's block is gone again, and the one-byte request from before still occupies 8 bytes
    // because of rounding.
    EXPECT_EQ(buffer.getUsed(), 8u);
}

} // namespace
