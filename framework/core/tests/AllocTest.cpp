// Allocators: the heap, inline, static, run-time and in-block storages, the buffer allocator and DynObject.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "CountingAlloc.h"
#include "framework/core/AllocInBuffer.h"
#include "framework/core/AllocatorLimitException.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/DynObject.h"
#include "framework/core/InBlockAlloc.h"
#include "framework/core/OutOfMemoryException.h"
#include "framework/core/RTAlloc.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/StaticAlloc.h"
#include "framework/core/StdAlloc.h"

using namespace Corvane;
using CorvaneTest::CountingAlloc;

namespace
{

// With a 64-bit size_t this is 2^63; times a wchar_t of 2 or 4 bytes the product wraps to exactly
// 0, so an unchecked multiplication would ask for nothing.
const std::size_t huge = SIZE_MAX / 2 + 1; // times any item size above 1 wraps

// A size of zero yields null from both the typed and the byte interface. The two-argument alloc
// also reports the allocator to which the block must be returned.
TEST(StdAllocTest, ZeroSizeMakesNoBlock)
{
    EXPECT_EQ(StdAlloc::AllocatedMemory<wchar_t>::makeAlloc(0), nullptr);
    EXPECT_EQ(StdAlloc::getInstance().alloc(0), nullptr);
    EXPECT_EQ(StdAlloc::getInstance().getAllocKind(), 3u);
    IRuntimeAlloc* owner = nullptr;
    void* block = StdAlloc::getInstance().alloc(16, owner);
    EXPECT_EQ(owner, &StdAlloc::getInstance());
    StdAlloc::getInstance().dealloc(block, 16);
}

// Two different failures: a byte count that cannot be represented is reported as SIZE_MAX, while a
// representable one that the heap refuses is reported as it was asked for.
TEST(StdAllocTest, ImpossibleSizesRaiseInsteadOfWrapping)
{
    // count * sizeof(wchar_t) would wrap to a small number.
    try
    {
        StdAlloc::AllocatedMemory<wchar_t>::makeAlloc(huge);
        FAIL() << "no exception";
    }
    catch (const OutOfMemoryException& e)
    {
        EXPECT_EQ(e.getSize(), SIZE_MAX);
        EXPECT_STREQ(e.getLocation().function, "Corvane::StdAlloc::AllocatedMemory<wchar_t>::makeAlloc");
    }
    // No wrap, but more than any heap gives.
    try
    {
        // The untyped alloc goes through the unsigned char form, which is why the location
        // expected below names that type.
        StdAlloc::getInstance().alloc(std::size_t(1) << 62);
        FAIL() << "no exception";
    }
    catch (const OutOfMemoryException& e)
    {
        EXPECT_EQ(e.getSize(), std::size_t(1) << 62);
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::StdAlloc::AllocatedMemory<unsigned char>::makeAlloc");
    }
}

// The limit counts items, not bytes: 256 wchar_t fit inline whatever their size, and the 257th
// needs a block from the given allocator.
TEST(SmallAllocTest, InlineUpToNThenTheGivenAllocator)
{
    CountingAlloc counting;
    {
        // The inner scope destroys mem before the counters are read, so the checks after it also
        // cover the destructor's return of the block.
        SmallAlloc<256>::AllocatedMemory<wchar_t> mem(&counting);
        mem.allocMem(256);
        EXPECT_TRUE(mem.isInline());
        EXPECT_EQ(mem.capacity(), 256u);
        EXPECT_EQ(counting.allocCalls, 0);
        mem.allocMem(257);
        EXPECT_FALSE(mem.isInline());
        EXPECT_EQ(counting.lastAllocSize, 257 * sizeof(wchar_t));
    }
    EXPECT_EQ(counting.outstanding(), 0u);
    EXPECT_EQ(counting.sizeMismatches, 0);
}

// The count must be checked before the product is formed: 2^63 times 4 would wrap to 0. The
// failure leaves the allocator unasked and the storage inline as before.
TEST(SmallAllocTest, OverflowingCountRaisesWithoutAskingTheAllocator)
{
    CountingAlloc counting;
    SmallAlloc<4>::AllocatedMemory<std::uint32_t> mem(&counting);
    try
    {
        mem.allocMem(huge);
        FAIL() << "no exception";
    }
    catch (const OutOfMemoryException& e)
    {
        EXPECT_EQ(e.getSize(), SIZE_MAX);
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::SmallAlloc<4>::AllocatedMemory<unsigned int>::allocMem");
    }
    EXPECT_EQ(counting.allocCalls, 0);
    EXPECT_TRUE(mem.isInline());
}

// An inline buffer is part of its object and cannot change hands, so moveTo returns false and the
// items stay where they are. A heap block moves by pointer, leaving the source with capacity 0.
TEST(SmallAllocTest, MoveToHandsOverHeapBlocksOnly)
{
    CountingAlloc counting;
    SmallAlloc<2>::AllocatedMemory<int> inlineMem(&counting), heapMem(&counting), target(&counting);
    inlineMem.allocMem(2);
    EXPECT_FALSE(inlineMem.moveTo(target));
    heapMem.allocMem(3);
    int* block = heapMem.data();
    // Gives target a block of its own, so that the takeover has something to release; otherwise a
    // leak there would go unnoticed.
    target.allocMem(5);
    EXPECT_TRUE(heapMem.moveTo(target));
    EXPECT_EQ(target.data(), block);
    EXPECT_EQ(target.capacity(), 3u);
    EXPECT_EQ(heapMem.capacity(), 0u);
    EXPECT_EQ(counting.outstanding(), 1u); // target's own block went back
    EXPECT_EQ(counting.sizeMismatches, 0);
}

// Growth adds half the present capacity: the 257th item takes it from 256 to 256 + 128 = 384.
TEST(SmallAllocTest, ArrayMovesToTheHeapAt257)
{
    CountingAlloc counting;
    {
        AutoArrayT<wchar_t, SmallAlloc<256>> a(&counting);
        for (int i = 0; i < 256; ++i)
            a.add(static_cast<wchar_t>(L'a' + i % 26));
        EXPECT_EQ(counting.allocCalls, 0);
        EXPECT_EQ(a.getCapacity(), 256u);
        a.add(L'!');
        EXPECT_EQ(counting.allocCalls, 1);
        EXPECT_EQ(counting.lastAllocSize, 384 * sizeof(wchar_t));
        EXPECT_EQ(a.getCapacity(), 384u);
        // The first and last inline items are checked to show that the whole content was carried
        // to the heap; 255 % 26 is 21, so the last is 'v'.
        EXPECT_EQ(a[0], L'a');
        EXPECT_EQ(a[255], static_cast<wchar_t>(L'a' + 255 % 26));
        EXPECT_EQ(a[256], L'!');
    }
    EXPECT_EQ(counting.outstanding(), 0u);
    // The block must go back with the size it was requested with, not with the size of the 257
    // items in use.
    EXPECT_EQ(counting.lastDeallocSize, 384 * sizeof(wchar_t));
    EXPECT_EQ(counting.sizeMismatches, 0);
}

// Adding the ninth item asks for the grown capacity, 8 + 4 = 12, so the exception reports 12 and
// not 9. It is raised before the array changes, and the eight items survive.
TEST(StaticAllocTest, NinthItemRaisesAndKeepsTheEight)
{
    AutoArrayT<unsigned int, StaticAlloc<8>> a;
    for (unsigned i = 0; i < 8; ++i)
        a.add(i * 10);
    try
    {
        a.add(80);
        FAIL() << "no exception";
    }
    catch (const AllocatorLimitException& e)
    {
        EXPECT_EQ(e.getRequested(), 12u);
        EXPECT_EQ(e.getAvailable(), 8u);
        EXPECT_TRUE(e.getAllocType() == typeid(StaticAlloc<8>));
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::StaticAlloc<8>::AllocatedMemory<unsigned int>::AllocatedMemory");
    }
    ASSERT_EQ(a.getCount(), 8u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(a[i], i * 10);
    // Plain addition would wrap 8 + SIZE_MAX to 7, which fits the capacity, and the call would
    // wrongly succeed.
    EXPECT_THROW(a.addExtra(SIZE_MAX), AllocatorLimitException); // count + n saturates, never wraps
}

// Each block starts with a word naming its allocator, so the array needs the right owner both
// before the first block exists and after every growth.
TEST(RTAllocTest, BlocksCarryTheirOwnerAndGoBackWithTheirSize)
{
    CountingAlloc counting;
    {
        AutoArrayT<char, RTAlloc> a(&counting);
        EXPECT_EQ(a.getCapacity(), 0u);
        // There is no block yet to hold an owner word, but the allocator for the first one is
        // already known.
        EXPECT_EQ(a.getStorage().getRuntimeAlloc(), &counting);
        for (int i = 0; i < 5; ++i)
            a.add(static_cast<char>('a' + i));
        EXPECT_EQ(a.getStorage().getRuntimeAlloc(), &counting);
        // The items follow a pointer-sized owner word, so they stay aligned for it.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.getData()) % sizeof(void*), 0u);
        EXPECT_EQ(std::string(a.getData(), a.getCount()), "abcde");
        // Items are single bytes here, so the block is the capacity plus the owner word.
        EXPECT_EQ(counting.lastAllocSize, a.getCapacity() + sizeof(void*));
    }
    EXPECT_EQ(counting.outstanding(), 0u);
    EXPECT_EQ(counting.sizeMismatches, 0);
    // More than one block shows that the array grew on the way, so the size checks above also
    // cover the blocks it outgrew.
    EXPECT_GT(counting.allocCalls, 1);
}

// The block has 83 bytes: ten items of 8, with the last 3 bytes unused. The eleventh item asks for
// 10 + 5 = 15 and is refused.
TEST(InBlockAllocTest, CapacityIsTheBlockAndNeverGrows)
{
    alignas(8) unsigned char block[10 * sizeof(std::uint64_t) + 3];
    AutoArrayT<std::uint64_t, InBlockAlloc> a(block, sizeof(block));
    EXPECT_EQ(a.getCapacity(), 10u);
    for (std::uint64_t i = 0; i < 10; ++i)
        a.add(i);
    // The items start at the very beginning of the block; no header takes room from them.
    EXPECT_EQ(static_cast<void*>(a.getData()), static_cast<void*>(block));
    try
    {
        a.add(10);
        FAIL() << "no exception";
    }
    catch (const AllocatorLimitException& e)
    {
        EXPECT_EQ(e.getRequested(), 15u);
        EXPECT_EQ(e.getAvailable(), 10u);
    }
    EXPECT_EQ(a.getCount(), 10u);
}

// --- AllocInBuffer ------------------------------------------------------------------------------

TEST(AllocInBufferTest, AlignedBlocksLimitAndTakeBack)
{
    // In these 32 bytes the first block takes 0..9 and the second starts at the next multiple of
    // 8, 16, and ends at 22. Used bytes therefore include the padding between blocks.
    alignas(8) unsigned char buffer[32];
    AllocInBuffer alloc(buffer, sizeof(buffer));
    void* first = alloc.alloc(10);
    EXPECT_EQ(first, buffer);
    void* second = alloc.alloc(6);
    EXPECT_EQ(second, buffer + 16); // pointer-aligned
    EXPECT_EQ(alloc.getUsed(), 22u);
    try
    {
        // The next aligned start is 24, which leaves 8 bytes, one too few; the failed request must
        // not move the top.
        alloc.alloc(9);
        FAIL() << "no exception";
    }
    catch (const AllocatorLimitException& e)
    {
        EXPECT_EQ(e.getRequested(), 9u);
        EXPECT_EQ(e.getAvailable(), 8u);
        EXPECT_TRUE(e.getAllocType() == typeid(AllocInBuffer));
        EXPECT_STREQ(e.getLocation().function, "Corvane::AllocInBuffer::alloc");
    }
    EXPECT_EQ(alloc.getUsed(), 22u);
    alloc.dealloc(first, 10); // a block below the top: ignored
    EXPECT_EQ(alloc.getUsed(), 22u);
    // The top falls back to where this block began, 16, and not to 10, where the first one ended.
    alloc.dealloc(second, 6);
    EXPECT_EQ(alloc.getUsed(), 16u);
    // Only padding lies between the end of the first block at 10 and the top at 16, so it now
    // counts as the top block and the buffer becomes empty.
    alloc.dealloc(first, 10);
    EXPECT_EQ(alloc.getUsed(), 0u);
    IRuntimeAlloc* owner = nullptr;
    EXPECT_EQ(alloc.alloc(8, owner), buffer);
    EXPECT_EQ(owner, &alloc);
}

// With 3 bytes used the next block starts at 8. Adding SIZE_MAX, SIZE_MAX - 2 or SIZE_MAX - 7 to
// that would wrap to 7, 5 or 0 and seem to fit; 17 is too large without any wrap.
TEST(AllocInBufferTest, HugeRequestsNeverWrap)
{
    alignas(8) unsigned char buffer[16];
    AllocInBuffer alloc(buffer, sizeof(buffer));
    alloc.alloc(3);
    for (std::size_t size : {SIZE_MAX, SIZE_MAX - 2, SIZE_MAX - 7, std::size_t(17)})
    {
        try
        {
            alloc.alloc(size);
            FAIL() << size;
        }
        catch (const AllocatorLimitException& e)
        {
            EXPECT_EQ(e.getRequested(), size);
            EXPECT_EQ(e.getAvailable(), 8u);
        }
    }
    EXPECT_EQ(alloc.getUsed(), 3u);
}

// --- DynObject ----------------------------------------------------------------------------------

struct Dyn : DynObject
{
    explicit Dyn(bool fail = false)
    {
        if (fail)
            throw std::runtime_error("constructor fails");
    }
    // Being virtual, it lets a delete through Dyn* reach the derived class and hand that class's
    // size to operator delete.
    virtual ~Dyn() {}
    char payload[13] = {};
};

// Larger than Dyn, so a block returned with the base's size would show up as a mismatch.
struct DynDerived : Dyn
{
    double more[3] = {};
};

TEST(DynObjectTest, BlockGoesBackToItsOwnerWithItsSize)
{
    CountingAlloc counting;
    Dyn* d = new (counting) DynDerived;
    // The object size is rounded up to a multiple of 8, and a pointer-sized owner word is added.
    const std::size_t expected = (sizeof(DynDerived) + 7) / 8 * 8 + sizeof(void*);
    EXPECT_EQ(counting.lastAllocSize, expected);
    // ownerWord works from the object's size, so it needs that of the class created, not of the
    // pointer's type.
    EXPECT_EQ(DynObject::ownerWord(d, sizeof(DynDerived)), &counting);
    delete d; // through the base: the deleting destructor passes the derived size
    EXPECT_EQ(counting.outstanding(), 0u);
    EXPECT_EQ(counting.lastDeallocSize, expected);
    EXPECT_EQ(counting.sizeMismatches, 0);
}

// When a constructor throws inside a placement new, the language calls the matching placement
// delete. Without it the block would stay with the allocator.
TEST(DynObjectTest, FailingConstructorReturnsTheBlock)
{
    CountingAlloc counting;
    EXPECT_THROW(new (counting) Dyn(true), std::runtime_error);
    EXPECT_EQ(counting.allocCalls, 1);
    EXPECT_EQ(counting.outstanding(), 0u);
    EXPECT_EQ(counting.sizeMismatches, 0);
}

// Plain new records null as the owner, and delete has to handle such a block as well.
TEST(DynObjectTest, GlobalFormHasNullOwner)
{
    Dyn* d = new Dyn;
    EXPECT_EQ(DynObject::ownerWord(d, sizeof(Dyn)), nullptr);
    delete d;
}

TEST(DynObjectTest, ObjectsInABufferAreAligned)
{
    alignas(8) unsigned char buffer[256];
    AllocInBuffer alloc(buffer, sizeof(buffer));
    // Puts the top at 3, so the object is aligned only if the allocator skips ahead to 8.
    alloc.alloc(3);
    Dyn* d = new (alloc) Dyn;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % alignof(Dyn), 0u);
    EXPECT_EQ(DynObject::ownerWord(d, sizeof(Dyn)), &alloc);
    delete d;
    EXPECT_EQ(alloc.getUsed(), 8u); // the top block went back; the padding before it stays used
}

} // namespace
