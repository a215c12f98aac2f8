// Growable arrays: growth, self-insertion, the edit operations, write iterators, views, iterators,
// block transfers, the virtual adaptors and the split iterator.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/AllocatorLimitException.h"
#include "framework/core/ArrayT.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/IVtIterator.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/RangeException.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/StaticAlloc.h"

using namespace Corvane;

namespace
{

using WArray = AutoArrayT<wchar_t>;

// Adds the characters one at a time, so the array reaches its size through ordinary growth and its
// capacity depends on the length. The terminator is not stored. Empty text gives an array that was
// never added to, whose getData() is null.
WArray wide(const wchar_t* text)
{
    WArray a;
    for (; *text; ++text)
        a.add(*text);
    return a;
}

// An array that has never stored anything has a null data pointer, which must not reach the
// std::wstring constructor, so an empty literal stands in. The length comes from getCount()
// because the stored text has no terminator.
std::wstring str(const WArray& a)
{
    return std::wstring(a.getData() ? a.getData() : L"", a.getCount());
}

// Does the same for views and the ranges they return. A WArray still picks the overload above,
// because an ordinary function wins over a template when both match exactly.
template <class View> std::wstring str(const View& v)
{
    return std::wstring(v.getData() ? v.getData() : L"", v.getCount());
}

TEST(AutoArrayTest, CapacityGrowsToMaxOfHalfAgainAndNeed)
{
    WArray a;
    EXPECT_EQ(a.getData(), nullptr);
    EXPECT_EQ(a.getCapacity(), 0u);
    // Each growth takes the larger of capacity * 3 / 2, rounded down, and the count needed. At 1
    // the product is still 1, so the need of 2 decides; at 4 it gives 6, at 6 it gives 9, and the
    // tenth item turns 9 into 13. Repeated values are adds that found room.
    const std::size_t expected[] = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13};
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        a.add(L'a');
        EXPECT_EQ(a.getCapacity(), expected[i]) << "after add " << i + 1;
    }
    a.addExtra(100); // need 110 beats 10 * 3 / 2
    EXPECT_EQ(a.getCapacity(), 110u);
    // Asking for room for no further items neither grows the block nor shrinks it back towards the
    // 10 items held.
    a.addExtra(0);
    EXPECT_EQ(a.getCapacity(), 110u);
    EXPECT_EQ(a.getCount(), 10u);
}

// Items that record their lives: catches double destruction and use after destruction.
struct Tracked
{
    // Holds the address of each item that is constructed and not yet destroyed. An address returns
    // to the set when a new item is built in the same slot.
    static std::set<const Tracked*> live;
    static int destructions;
    // Names a slot rather than a value: whichever item is destroyed at this address raises, until
    // the pointer is reset.
    static const Tracked* throwOnDestroy;

    explicit Tracked(int v) : value(v) { live.insert(this); }
    // Declaring this copy constructor suppresses the implicit move constructor, so moving an item
    // to a new block also comes through here and has its source checked.
    Tracked(const Tracked& o) : value(o.value)
    {
        EXPECT_TRUE(live.count(&o)) << "copy from a dead item";
        live.insert(this);
    }
    // Destructors are noexcept by default, and a throw from one would end the program, hence
    // noexcept(false). The item is struck from the live set and counted before the throw, so a
    // raising item still counts as destroyed.
    ~Tracked() noexcept(false)
    {
        EXPECT_EQ(live.erase(this), 1u) << "destroyed twice";
        ++destructions;
        if (this == throwOnDestroy)
            throw std::runtime_error("destructor fails");
    }
    int value;
};
std::set<const Tracked*> Tracked::live;
int Tracked::destructions = 0;
const Tracked* Tracked::throwOnDestroy = nullptr;

TEST(AutoArrayTest, AddingAnItemOfTheSameArray)
{
    {
        AutoArrayT<Tracked> a;
        a.add(Tracked(7));
        // The argument refers to an item in the block that add() may replace. If the old items
        // were destroyed before the new one was copied, the copy constructor would find its source
        // missing from the live set.
        for (int i = 0; i < 6; ++i)
            a.add(a[0]); // grows at 1, 2, 3, 4 and 6 items
        ASSERT_EQ(a.getCount(), 7u);
        for (std::size_t i = 0; i < a.getCount(); ++i)
            EXPECT_EQ(a[i].value, 7);
    }
    // The array is gone here, so an address left over would be an item that some growth step,
    // temporary or the array's destructor failed to destroy.
    EXPECT_TRUE(Tracked::live.empty());

    AutoArrayT<std::string> s;
    // A hundred characters do not fit the in-object buffer of the usual std::string, so its text
    // lies on the heap and a copy taken too late would read released memory.
    s.add(std::string(100, 'x'));
    s.add(s[0]);
    s.add(s[1]);
    EXPECT_EQ(s[2], std::string(100, 'x'));

    WArray w = wide(L"ab");
    w.append(w.getData(), w.getCount()); // the source lies in the array that grows
    EXPECT_EQ(str(w), L"abab");
    // The fill value is itself an item of the array being enlarged, so it has to survive any
    // change of block.
    w.resize(6, w[0]);
    EXPECT_EQ(str(w), L"ababaa");
}

TEST(AutoArrayTest, EditTable)
{
    struct Case
    {
        const char* op;
        // For erase these are position and number of items; for resize, the new count and the fill
        // character. For trunc only the first counts, and clear uses neither.
        std::size_t a, b;
        const wchar_t* result;
    };
    // The argument of trunc is how many items to drop from the end, not the count to keep: 2
    // leaves three of the five, and 100 is clamped and leaves none.
    const Case cases[] = {
        {"erase", 5, 5, L"abcde"},     // erase(count, 5) erases nothing
        {"erase", 2, 100, L"ab"},      // clamped to the end
        {"erase", 2, SIZE_MAX, L"ab"}, // position + n would wrap
        {"erase", 0, 1, L"bcde"},        {"erase", 1, 3, L"ae"},      {"trunc", 100, 0, L""},
        {"trunc", 0, 0, L"abcde"},       {"trunc", 2, 0, L"abc"},     {"clear", 0, 0, L""},
        {"resize", 7, L'z', L"abcdezz"}, {"resize", 3, L'z', L"abc"},
    };
    for (const Case& c : cases)
    {
        WArray a = wide(L"abcde");
        // Turned into a std::string so that == compares the text and not two pointers.
        const std::string op = c.op;
        if (op == "erase")
            a.erase(c.a, c.b);
        else if (op == "trunc")
            a.trunc(c.a);
        else if (op == "clear")
            a.clear();
        else
            a.resize(c.a, static_cast<wchar_t>(c.b));
        EXPECT_EQ(str(a), c.result) << op << "(" << c.a << ", " << c.b << ")";
    }
}

// Position 5, equal to the count, is still accepted by erase, as the table above shows. Position 6
// is the first one refused, and it is refused even when no items are to be erased.
TEST(AutoArrayTest, EraseBeyondCountRaisesAndChangesNothing)
{
    WArray a = wide(L"abcde");
    try
    {
        a.erase(6, 0);
        FAIL() << "no exception";
    }
    catch (const RangeException<unsigned int>& e)
    {
        EXPECT_EQ(e.getValue(), 6u);
        EXPECT_EQ(e.getLow(), 0u);
        // The upper bound is the count itself and is inclusive, so for five items the allowed
        // positions are 0 to 5.
        EXPECT_EQ(e.getHigh(), 5u);
        // The location is compared as exact text, template arguments and class keywords included,
        // so a change to the class name or its default allocator shows up here.
        EXPECT_STREQ(e.getLocation().function, "Corvane::AutoArrayT<wchar_t,class Corvane::StdAlloc>::erase");
    }
    EXPECT_EQ(str(a), L"abcde");
}

TEST(AutoArrayTest, MidRanges)
{
    WArray a = wide(L"abcde");
    struct Case
    {
        // The length is cut to what remains after the offset: {3, 10} gives 5 - 3 = 2 items. An
        // offset at or past the end gives offset 0 and length 0, not the offset asked for. In the
        // last case offset + length would wrap to 0, yet four items must come back.
        std::size_t offset, length, wantOffset, wantLength;
    } cases[] = {{3, 10, 3, 2}, {7, 1, 0, 0}, {5, 1, 0, 0}, {0, 2, 0, 2}, {1, SIZE_MAX, 1, 4}};
    for (const Case& c : cases)
    {
        auto r = a.mid(c.offset, c.length);
        EXPECT_EQ(r.getOffset(), c.wantOffset);
        EXPECT_EQ(r.getLength(), c.wantLength);
    }
    WArray b;
    b.append(a.mid(1, 3));
    EXPECT_EQ(str(b), L"bcd");
}

TEST(AutoArrayTest, RaisingDestructorInEraseKeepsTheCountExact)
{
    Tracked::destructions = 0;
    {
        AutoArrayT<Tracked> a;
        for (int i = 0; i < 6; ++i)
            a.add(Tracked(i));
        Tracked::destructions = 0;
        // Arms the slot of the item with value 2. Nothing is added before the erase, so the
        // address stays that of the item.
        Tracked::throwOnDestroy = &a[2];
        // The exception may leave erase only after slot 1 is destroyed too and items 4 and 5 have
        // moved into slots 1 and 2. Otherwise the count would cover dead items or gaps.
        EXPECT_THROW(a.erase(1, 3), std::runtime_error); // destroys 3, 2 (raises), then still 1
        // Slot 2 is in use again after the shift, now by the item with value 5. The address has to
        // be disarmed before the array is destroyed, or that item would raise as well.
        Tracked::throwOnDestroy = nullptr;
        EXPECT_EQ(Tracked::live.size(), 3u); // each erased item destroyed once, the rest moved down
        ASSERT_EQ(a.getCount(), 3u);
        EXPECT_EQ(a[0].value, 0);
        EXPECT_EQ(a[1].value, 4);
        EXPECT_EQ(a[2].value, 5);
    }
    EXPECT_TRUE(Tracked::live.empty());
}

struct CopyBomb
{
    // The number of copies that still succeed: with 2, two pass and the third throws. The throw
    // leaves the counter at -1, so later copies succeed again.
    static int copiesLeft;
    explicit CopyBomb(int v) : value(v) {}
    CopyBomb(const CopyBomb& o) : value(o.value)
    {
        if (copiesLeft-- == 0)
            throw std::runtime_error("copy fails");
    }
    int value;
};
int CopyBomb::copiesLeft = 1000;

TEST(AutoArrayTest, FailedGrowthLeavesTheArrayAsItWas)
{
    AutoArrayT<CopyBomb> a;
    for (int i = 0; i < 4; ++i)
        a.add(CopyBomb(i));
    const CopyBomb* before = a.getData();
    CopyBomb::copiesLeft = 2; // the new item and two of the four moves succeed
    EXPECT_THROW(a.add(CopyBomb(9)), std::runtime_error);
    CopyBomb::copiesLeft = 1000;
    // An unchanged data pointer shows that the old block stayed in use until the new one was
    // complete. Had the items been switched over earlier, a failing copy would have left them
    // split between two blocks.
    EXPECT_EQ(a.getData(), before);
    EXPECT_EQ(a.getCapacity(), 4u);
    ASSERT_EQ(a.getCount(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i].value, i);
}

TEST(AutoArrayTest, SmallAllocCopiesAndGrowsPastInline)
{
    // Four items fit inside the array object itself. The fifth moves them all to a separate block,
    // whose size follows the usual rule: 4 * 3 / 2 = 6.
    AutoArrayT<unsigned int, SmallAlloc<4>> a;
    for (unsigned i = 0; i < 4; ++i)
        a.add(i);
    EXPECT_TRUE(a.getStorage().isInline());
    EXPECT_EQ(a.getCapacity(), 4u);
    a.add(4);
    EXPECT_FALSE(a.getStorage().isInline());
    EXPECT_EQ(a.getCapacity(), 6u);
    AutoArrayT<unsigned int, SmallAlloc<4>> b(a);
    ASSERT_EQ(b.getCount(), 5u);
    EXPECT_EQ(b[4], 4u);
    // Assigning an empty inline array over one that has outgrown its inline room covers the change
    // between the two kinds of storage.
    b = AutoArrayT<unsigned int, SmallAlloc<4>>();
    EXPECT_EQ(b.getCount(), 0u);
}

// --- write iterators ----------------------------------------------------------------------------

TEST(WriteIterTest, RoomRangesAndAdaptor)
{
    WArray a;
    // The argument is both the room to make sure of and the limit on writes: the third write is
    // refused, whatever the capacity.
    auto w = a.getWriteIterator(2);
    EXPECT_GE(a.getCapacity(), 2u);
    // Instantiated on a reference type, so the adaptor works on w itself and not on a copy; both
    // share one position.
    VtWriteIterator<decltype(w)&> vw(w);
    // While there is room the adaptor reports this fixed value and not the two free places. Only
    // when the room is used up does the result become 0.
    EXPECT_EQ(vw.getRemain(), 0xFFFFFFFFu);
    vw.write(L'x');
    // Without an argument a default item is written, here a zero character, and it takes up a
    // place like any other.
    vw.write();
    EXPECT_FALSE(vw.canAccept());
    EXPECT_FALSE(vw.hasItems());
    EXPECT_EQ(vw.getRemain(), 0u);
    try
    {
        vw.write(L'y');
        FAIL() << "no exception";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        // The exception carries the item type, and its location names the iterator's own write
        // although the call came through the adaptor.
        EXPECT_TRUE(e.getType() == typeid(wchar_t));
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::AutoArrayT<wchar_t,class Corvane::StdAlloc>::WriteIter::write");
    }
    ASSERT_EQ(a.getCount(), 2u);
    EXPECT_EQ(a[0], L'x');
    EXPECT_EQ(a[1], L'\0');

    // Range writes stop quietly at the end of the room.
    WArray b;
    auto w2 = b.getWriteIterator(3);
    // Starts as true so that the first check proves the flag is also written when everything fits.
    bool ranOut = true;
    EXPECT_EQ(w2.write(L"ab", 2, &ranOut), 2u);
    EXPECT_FALSE(ranOut);
    // Two of three places are taken, so only c is written and the other three characters are
    // dropped.
    EXPECT_EQ(w2.write(L"cdef", 4, &ranOut), 1u);
    EXPECT_TRUE(ranOut);
    EXPECT_EQ(str(b), L"abc");
}

TEST(WriteIterTest, BlockWrite)
{
    const wchar_t items[] = L"wxyz";
    // Four items are offered to two places. Without the exact flag the shortfall shows in the
    // returned count, with it an exception is raised; in both cases the two items that fit stay
    // written.
    for (bool exact : {false, true})
    {
        WArray a;
        auto w = a.getWriteIterator(2);
        VtWriteIterator<decltype(w)&> vw(w);
        if (exact)
        {
            try
            {
                vw.blockWrite(items, 4, true);
                FAIL() << "no exception";
            }
            catch (const WriteIteratorNoSpace& e)
            {
                EXPECT_STREQ(e.getLocation().function,
                             "Corvane::WriteIteratorBase<wchar_t,class Corvane::AutoArrayT<wchar_t,class "
                             "Corvane::StdAlloc>::WriteIter>::blockWrite");
            }
        }
        else
        {
            EXPECT_EQ(vw.blockWrite(items, 4, false), 2u);
        }
        EXPECT_EQ(str(a), L"wx");
        // The room is used up by now, but asking for no items cannot fall short, so even an exact
        // request does not raise.
        EXPECT_EQ(vw.blockWrite(items, 0, true), 0u);
    }
}

// --- views and iterators --------------------------------------------------------------------------

TEST(ArrayIteratorTest, ForwardBackwardAndStill)
{
    const wchar_t two[] = {L'p', L'q'};
    ArrayView<wchar_t> v(two, 2);
    struct Case
    {
        int mode;
        wchar_t first, second;
    } cases[] = {{iterForward, L'p', L'q'}, {iterBackward, L'q', L'p'}};
    for (const Case& c : cases)
    {
        auto it = v.getIterator(c.mode);
        EXPECT_EQ(it.getRemain(), 2u);
        // Looking must not move the position, so the getNext that follows has to return the same
        // item.
        EXPECT_EQ(it.peek(), c.first);
        EXPECT_EQ(it.getNext(), c.first);
        EXPECT_EQ(it.getNext(), c.second);
        EXPECT_FALSE(it.hasItems());
        try
        {
            it.getNext();
            FAIL() << "no exception";
        }
        catch (const IteratorNoMoreItems& e)
        {
            EXPECT_TRUE(e.getType() == typeid(wchar_t));
            EXPECT_STREQ(e.getLocation().function,
                         "Corvane::ArrayT<wchar_t,class Corvane::FlatArray<wchar_t const ,class "
                         "Corvane::ArrayRef<wchar_t const > > >::Iterator::getNext");
        }
        try
        {
            it.peek();
            FAIL() << "no exception";
        }
        catch (const IteratorNoMoreItems& e)
        {
            EXPECT_STREQ(e.getLocation().function,
                         "Corvane::ArrayT<wchar_t,class Corvane::FlatArray<wchar_t const ,class "
                         "Corvane::ArrayRef<wchar_t const > > >::Iterator::peek");
        }
        EXPECT_THROW(it.skip(), IteratorNoMoreItems);
    }
    // A mode that is neither forward nor backward gives an iterator that never advances, so the
    // same item comes back each time.
    auto still = v.getIterator(7);
    EXPECT_EQ(still.getNext(), L'p');
    EXPECT_EQ(still.getNext(), L'p');

    const wchar_t ten[10] = {};
    ArrayView<wchar_t> v10(ten, 10);
    // The starting item counts in both directions: from index 4 of 10, backward covers 4 down to
    // 0, five items, and forward covers 4 to 9, six items.
    EXPECT_EQ(ArrayView<wchar_t>::Iterator(v10, 4, iterBackward).getRemain(), 5u);
    EXPECT_EQ(ArrayView<wchar_t>::Iterator(v10, 4, iterForward).getRemain(), 6u);
}

TEST(ArrayIteratorTest, BlockRead)
{
    const wchar_t three[] = {L'a', L'b', L'c'};
    ArrayView<wchar_t> v(three, 3);
    wchar_t buffer[5] = {};
    auto it = v.getFwdIterator();
    EXPECT_EQ(it.blockRead(buffer, 5, false), 3u);
    EXPECT_EQ(std::wstring(buffer, 3), L"abc");
    EXPECT_EQ(it.blockRead(buffer, 0, true), 0u); // exhausted, but nothing asked

    auto exact = v.getFwdIterator();
    VtIterator<decltype(exact)&> vt(exact);
    // Only three items exist, so an exact request for five raises, but after the available items
    // have been read. A caller cannot retry with a smaller count from the same position.
    EXPECT_THROW(vt.blockRead(buffer, 5, true), IteratorNoMoreItems);
    EXPECT_FALSE(vt.hasItems()); // the three items stay consumed
}

TEST(ArrayIteratorTest, AdaptorComparisons)
{
    const wchar_t items[] = L"abcd";
    ArrayView<wchar_t> v(items, 4), other(items + 1, 3);
    // The first two iterators share one view. The third also starts at index 0, but of a view that
    // begins one character later, so an equal index alone must not count as equal.
    auto i1 = v.getFwdIterator(), i2 = v.getFwdIterator(), i3 = other.getFwdIterator();
    VtIterator<decltype(i1)&> a1(i1), a2(i2), a3(i3);
    EXPECT_TRUE(a1.equalTo(a2));
    EXPECT_FALSE(a1.equalTo(a3));
    a2.skip();
    EXPECT_FALSE(a1.equalTo(a2));
    EXPECT_TRUE(a1.lessThan(a2));
    EXPECT_FALSE(a2.lessThan(a1));
    // Its first item lies at a higher address than that of a1, yet a1 is not less, so the order
    // does not come from memory addresses.
    EXPECT_FALSE(a1.lessThan(a3));

    const char narrow[] = "abcd";
    ArrayView<char> nv(narrow, 4);
    auto n1 = nv.getFwdIterator();
    VtIterator<decltype(n1)&> an(n1);
    EXPECT_EQ(an.getNext(), 'a');
    // Another adaptor type over the same item type never compares equal.
    WArray arr = wide(L"abcd");
    ArrayT<wchar_t, FlatArray<const wchar_t, AutoArrayT<wchar_t>>> av(arr);
    auto i4 = av.getFwdIterator();
    VtIterator<decltype(i4)&> a4(i4);
    EXPECT_FALSE(a1.equalTo(a4));
    EXPECT_FALSE(a4.equalTo(a1));
    EXPECT_FALSE(a1.lessThan(a4));
}

TEST(SplitIteratorTest, PiecesBetweenSeparators)
{
    // A text with n separators gives n + 1 pieces. A separator at the end therefore leaves an
    // empty last piece, and an empty text is one empty piece rather than none.
    struct Case
    {
        const wchar_t* text;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"1.2.", {L"1", L"2", L""}},
        {L"", {L""}},
        {L"1.22.333", {L"1", L"22", L"333"}},
        {L".", {L"", L""}},
    };
    for (const Case& c : cases)
    {
        ArrayView<wchar_t> v(c.text, std::wcslen(c.text));
        auto split = v.split(L'.');
        std::vector<std::wstring> got;
        while (split.hasItems())
        {
            // Copied before getNext so that the two can be compared; a peek that advanced would
            // lose a piece.
            std::wstring peeked = str(split.peek());
            got.push_back(str(split.getNext()));
            EXPECT_EQ(peeked, got.back());
        }
        EXPECT_EQ(got, c.pieces) << std::wstring(c.text).size();
        try
        {
            split.peek();
            FAIL() << "no exception";
        }
        catch (const IteratorNoMoreItems& e)
        {
            // The reported type is the split iterator itself, unlike the plain iterators above,
            // which report the item type.
            EXPECT_TRUE(e.getType() == typeid(ArrayView<wchar_t>::SplitIterator));
            EXPECT_STREQ(e.getLocation().function,
                         "Corvane::ArrayT<wchar_t,class Corvane::FlatArray<wchar_t const ,class "
                         "Corvane::ArrayRef<wchar_t const > > >::SplitIterator::peek");
        }
    }
}

TEST(ArrayViewTest, Compare)
{
    // The first pair of items that differ decides, so b is greater than abc although it is
    // shorter. Length counts only when one text is the beginning of the other.
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        int result;
    } cases[] = {
        {L"", L"", 0},       {L"", L"a", -1},      {L"a", L"", 1},
        {L"abc", L"abc", 0}, {L"ab", L"abc", -1},  {L"abc", L"ab", 1},
        {L"abd", L"abc", 1}, {L"abc", L"abd", -1}, {L"b", L"abc", 1},
    };
    for (const Case& c : cases)
    {
        ArrayView<wchar_t> a(c.a, std::wcslen(c.a)), b(c.b, std::wcslen(c.b));
        EXPECT_EQ(a.compare(b), c.result) << std::wstring(c.a).size() << " vs " << std::wstring(c.b).size();
    }
    // Items without an order: neither less nor greater nor equal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double x[] = {1.0, nan}, y[] = {1.0, 2.0};
    // The first items are equal, so the second pair decides. A NaN is neither less than, greater
    // than nor equal to 2.0, and the result 2 keeps this apart from -1, 0 and 1.
    EXPECT_EQ(ArrayView<double>(x, 2).compare(ArrayView<double>(y, 2)), 2);
}

} // namespace
