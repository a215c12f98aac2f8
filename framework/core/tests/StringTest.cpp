/*
 * Checks the string classes against exact block sizes, holder counts and comparison results. Many
 * tests hand a recording allocator to a string, then read from it how many blocks were made, how
 * large they were and whether they came back; it has to outlive those strings, because a buffer
 * keeps a pointer to its allocator. Copies of a string share one buffer through the count in its
 * header, whose capacity and length both include the terminator. The remaining tests run views,
 * ranges, concatenations, UTF-8 conversion and OptionalValue over short texts.
 */
#include "framework/core/String.h"
#include "framework/core/AllocInBuffer.h"
#include "framework/core/ArrayT.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/ConstStringT.h"
#include "framework/core/FilterRead.h"
#include "framework/core/IRuntimeAlloc.h"
#include "framework/core/InvalidUTF8Character.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/OptionalValue.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/StdAlloc.h"
#include "framework/core/StringRange.h"
#include "framework/core/Utf8ToWideFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Corvane;

namespace
{

// Heap allocator that records every allocation and release.
class CountingAlloc : public IRuntimeAlloc
{
public:
    void* alloc(size_t size) override
    {
        sizes.push_back(size);
        ++live;
        return std::malloc(size);
    }
    void dealloc(void* block, size_t size) override
    {
        // The size given back is kept so that a test can compare it with the size asked for; live
        // returns to 0 once every block has been released.
        freed.push_back(size);
        --live;
        std::free(block);
    }
    std::vector<size_t> sizes;
    std::vector<size_t> freed;
    int live = 0;
};

// Block size for a wide buffer: the header, then 2 bytes per unit. The capacity must include the
// terminator, so a text of 15 units needs wideBytes(16), the header plus 32 bytes.
size_t wideBytes(size_t capacity)
{
    return sizeof(StringCore<wchar_t>::Buffer) + 2 * capacity;
}

} // namespace

TEST(String, HeaderIsPointerSizedAndNaturallyAligned)
{
    using B = StringCore<wchar_t>::Buffer;
    // With 8-byte pointers the offsets are 0, 8, 16 and 20; with 4-byte pointers they are 0, 4, 8
    // and 12.
    EXPECT_EQ(offsetof(B, count), 0u);
    EXPECT_EQ(offsetof(B, alloc), sizeof(void*));
    EXPECT_EQ(offsetof(B, capacity), 2 * sizeof(void*));
    EXPECT_EQ(offsetof(B, length), 2 * sizeof(void*) + 4);
    EXPECT_EQ(sizeof(B) % alignof(void*), 0u);
}

TEST(String, EmptyFormsAreEqual)
{
    // A default string has no buffer at all, while the other three own a buffer holding just the
    // terminator. Both forms must compare equal and give a usable cStr().
    String null;
    String fromNull(static_cast<const wchar_t*>(nullptr));
    String fromEmpty(L"");
    String fromConcat = String() + L"" + ConstStringT<wchar_t>();
    for (const String* s : {&null, &fromNull, &fromEmpty, &fromConcat})
    {
        EXPECT_EQ(s->getLength(), 0u);
        EXPECT_TRUE(*s == L"");
        EXPECT_TRUE(*s == null);
        EXPECT_STREQ(s->cStr(), L"");
    }
    EXPECT_EQ(null.getBuffer(), nullptr);
    for (const String* s : {&fromNull, &fromEmpty, &fromConcat})
    {
        ASSERT_NE(s->getBuffer(), nullptr);
        EXPECT_EQ(s->getBuffer()->capacity, 1u);
        // The stored length counts the terminator, so it is 1 here although getLength() returns 0.
        EXPECT_EQ(s->getBuffer()->length, 1u);
    }
}

TEST(String, ConcatenationMakesOneAllocationOfTheFinalSize)
{
    CountingAlloc counter;
    String a(L"path");
    String empty;
    wchar_t sep = L'\\';
    const wchar_t* file = L"name.txt";
    // The pieces are measured before anything is copied: 4 + 1 + 0 + 8 + 2 = 15 units, and the
    // terminator makes 16. The 2 limits the last piece to ".b".
    String joined(&counter, a + sep + empty + file + ConstStringT<wchar_t>(L".bak", 2));
    ASSERT_EQ(counter.sizes.size(), 1u);
    EXPECT_EQ(counter.sizes[0], wideBytes(16));
    EXPECT_TRUE(joined == L"path\\name.txt.b");
    EXPECT_EQ(joined.getBuffer()->alloc, &counter);
    // Released by hand, since the block would otherwise go back only after the checks below.
    joined.release();
    ASSERT_EQ(counter.freed.size(), 1u);
    EXPECT_EQ(counter.freed[0], counter.sizes[0]);
    EXPECT_EQ(counter.live, 0);
}

TEST(String, ConversionsAndCopiesMakeOneAllocation)
{
    // The strings live in the inner block, so they are gone when live is checked and the allocator
    // is still there to take their blocks.
    CountingAlloc counter;
    {
        String fromUtf8(&counter, "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
        EXPECT_EQ(counter.sizes.size(), 1u);
        EXPECT_EQ(counter.sizes.back(), wideBytes(8)); // 7 units and the terminator
        EXPECT_TRUE(fromUtf8 == L"gr\xFC\xDF \xD83D\xDE00");
        StringCore<char> back = fromUtf8.getUtf8(); // through the String's allocator
        EXPECT_EQ(counter.sizes.size(), 2u);
        // The UTF-8 form has 2 + 2 + 2 + 1 + 4 = 11 bytes, and the terminator makes 12.
        EXPECT_EQ(counter.sizes.back(), sizeof(StringCore<char>::Buffer) + 12);
        EXPECT_EQ(ConstStringT<char>(back.getData(), back.getLength())
                      .compare("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"),
                  0);
        AutoArrayT<wchar_t> array;
        array.append(L"abc", 3);
        String fromArray(array, &counter);
        EXPECT_EQ(counter.sizes.size(), 3u);
        EXPECT_TRUE(fromArray == L"abc");
    }
    EXPECT_EQ(counter.live, 0);
}

TEST(String, InvalidUtf8LeavesNoString)
{
    CountingAlloc counter;
    // The lead byte 0xC3 has no byte after it. The empty size list at the end shows that bad text
    // is found before a block is requested.
    EXPECT_THROW(String(&counter, "ab\xC3"), InvalidUTF8Character);
    EXPECT_THROW(String(&counter, "\xC0\xAF"), InvalidUTF8Character); // overlong
    EXPECT_TRUE(counter.sizes.empty());
}

TEST(String, CopiesShareAndDetachCopiesOnlyShared)
{
    CountingAlloc counter;
    String a(&counter, L"hello");
    auto* shared = a.getBuffer();
    EXPECT_EQ(static_cast<uint32_t>(shared->count), 0x80000001u);
    a.detach(); // one holder: kept
    EXPECT_EQ(a.getBuffer(), shared);
    String b = a;
    EXPECT_EQ(b.getBuffer(), shared);
    EXPECT_EQ(static_cast<uint32_t>(shared->count), 0x80000002u);
    b.detach();
    ASSERT_NE(b.getBuffer(), shared);
    EXPECT_EQ(b.getBuffer()->capacity, 6u);    // old length, terminator included
    EXPECT_EQ(b.getBuffer()->alloc, &counter); // same allocator as the shared one
    EXPECT_EQ(static_cast<uint32_t>(shared->count), 0x80000001u);
    EXPECT_TRUE(a == L"hello");
    EXPECT_TRUE(b == L"hello");
    a = a; // self-assignment keeps the buffer
    EXPECT_TRUE(a == L"hello");
    String d = a.duplicate();
    EXPECT_NE(d.getBuffer(), a.getBuffer());
    // Unlike detach, duplicate does not take over the allocator of its source.
    EXPECT_NE(d.getBuffer()->alloc, &counter);
}

TEST(String, SharedModeCountsWithInterlockedOperations)
{
    CountingAlloc counter;
    String a(&counter, L"x");
    // Storing a plain 1 clears the high bit, so from here the count runs 1, 2 instead of
    // 0x80000001, 0x80000002.
    a.getBuffer()->count = 1; // multi-thread mode, one holder
    {
        String b = a;
        EXPECT_EQ(a.getBuffer()->count, 2);
        // a moves to a new block and b is left as the only holder of the old one, which is freed
        // at the end of the scope. One live block remains.
        a.detach(); // shared: private copy
    }
    EXPECT_EQ(counter.live, 1);
    String c = a;
    c.release();
    a.release();
    EXPECT_EQ(counter.live, 0);
}

TEST(ConstStringT, CompareAndCompareRevTables)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        // Expected sign of a against b; compareRev must give the opposite. Wide units compare as
        // unsigned values, so 0xFFFF is greater than 'a', and a text that is the start of another
        // is the smaller one.
        int compare;
    } cases[] = {
        {L"a", L"b", -1},    {L"b", L"a", 1},      {L"ab", L"a", 1},
        {L"a", L"ab", -1},   {L"", L"", 0},        {L"", L"a", -1},
        {L"abc", L"abc", 0}, {L"\xFFFF", L"a", 1}, {L"\xD800", L"\xE000", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (const void*)c.a);
        ConstStringT<wchar_t> a(c.a), b(c.b);
        EXPECT_EQ(a.compare(b), c.compare);
        EXPECT_EQ(ConstStringT<wchar_t>::compareRev(a, b), -c.compare);
        EXPECT_EQ(String(c.a).compare(b), c.compare);
    }
    // Narrow units compare as signed values: 0xC3 is negative and sorts before 'z', and 0xFF,
    // being -1, sorts before 0x01.
    struct NarrowCase
    {
        const char* a;
        const char* b;
        int compare;
    } narrow[] = {
        {"\xC3", "z", -1},    {"z", "\xC3", 1}, {"\x80", "\x7F", -1},
        {"\xFF", "\x01", -1}, {"ab", "a", 1},   {"", "", 0},
    };
    for (const NarrowCase& c : narrow)
    {
        ConstStringT<char> a(c.a), b(c.b);
        EXPECT_EQ(a.compare(b), c.compare) << c.a;
        EXPECT_EQ(ConstStringT<char>::compareRev(a, b), -c.compare) << c.a;
    }
}

TEST(String, ConcatExpressionsCompare)
{
    ConstStringT<wchar_t> piece(L"12");
    // Concatenations compare as if joined, without building a String. The first units are both
    // spaces, then a space meets '9' and is smaller.
    EXPECT_EQ((Padding{2} + piece).compare(Padding{1} + ConstStringT<wchar_t>(L"9")), -1); // "  12" < " 9"
    EXPECT_EQ((Padding{0} + piece).compare(Padding{0} + piece), 0);
    // The padding ends at different places on the two sides, yet the texts " 12" and " 1" match
    // for two units and the longer one is greater.
    EXPECT_EQ((Padding{1} + piece).compare(Padding{0} + ConstStringT<wchar_t>(L" 1")), 1);
}

TEST(String, FindLast)
{
    EXPECT_EQ(String().findLast(L'\\'), -1);
    // The result is an index from the start: the backslashes are at 1 and 3.
    EXPECT_EQ(String(L"a\\b\\c").findLast(L'\\'), 3);
    EXPECT_EQ(String(L"abc").findLast(L'\\'), -1);
}

TEST(StringCore, NarrowEqualsNoCaseAndEmptyArrays)
{
    StringCore<char> t("TRUE", 4);
    EXPECT_TRUE(t.equalsNoCase("true"));
    EXPECT_FALSE(StringCore<char>("true", 4).equalsNoCase("tru"));
    EXPECT_FALSE(StringCore<char>("\xC3\x89", 2).equalsNoCase("\xC3\xA9")); // only A-Z fold
    // An empty narrow text gets no buffer, whereas String(L"") above gets one with a terminator.
    EXPECT_EQ(StringCore<char>("", 0).getBuffer(), nullptr);
    CountingAlloc counter;
    AutoArrayT<char, SmallAlloc<256>> bytes;
    EXPECT_EQ(StringCore<char>(bytes, &counter).getBuffer(), nullptr);
    bytes.append("GET", 3);
    StringCore<char> method(bytes, &counter);
    EXPECT_EQ(method.getBuffer()->alloc, &counter);
    EXPECT_EQ(counter.sizes.back(), sizeof(StringCore<char>::Buffer) + 4);
    EXPECT_STREQ(method.cStr(), "GET");
}

TEST(Utf8ToWide, LenientReaderOverANarrowArrayView)
{
    const char text[] = "a\xC3\xA9\x80";
    // The 4 leaves out the terminator of the literal. The pair C3 A9 decodes to one unit, and the
    // lenient filter passes the stray 0x80 through as a unit of the same value instead of raising.
    ArrayView<char> view(text, 4);
    FilterRead<ArrayView<char>::Iterator, Utf8ToWideFilter> r(view.getFwdIterator(), Utf8ToWideFilter(true));
    std::wstring got;
    while (r.hasItems())
        got.push_back(r.getNext());
    EXPECT_EQ(got, std::wstring(L"a\xE9\x80"));
}

TEST(StringCore, WriterDropsUnitsBeyondCapacityAndCloses)
{
    String s;
    {
        // Both writers share one position and a room of 3 units. "ab" fits, only 'c' of "cdef"
        // still does, and 'g' finds no room; false reports that something was dropped. The string
        // is checked after the scope because the last writer to go finishes it.
        auto w = s.allocWriter(3);
        auto copy = w; // the ring closes once, with the last copy
        EXPECT_TRUE(w.write(L"ab", 2));
        EXPECT_FALSE(copy.write(L"cdef", 4));
        EXPECT_FALSE(w.write(L'g'));
    }
    EXPECT_TRUE(s == L"abc");
    EXPECT_EQ(s.getBuffer()->length, 4u);
    EXPECT_EQ(s.cStr()[3], 0);
    EXPECT_EQ(static_cast<uint32_t>(s.getBuffer()->count), 0x80000001u);
}

TEST(StringRange, ClampsLikeMid)
{
    String s(L"hello");
    struct Case
    {
        // An offset at or past the end gives an empty range at offset 0, not at the offset asked
        // for. A length that is too large is cut to what is left: offset 3 in "hello" leaves 2.
        size_t offset, length, wantOffset, wantLength;
    } cases[] = {{1, 3, 1, 3}, {3, 10, 3, 2}, {5, 1, 0, 0}, {7, 1, 0, 0}, {0, ~size_t(0), 0, 5}};
    for (const Case& c : cases)
    {
        StringRange<wchar_t> r(s, c.offset, c.length);
        EXPECT_EQ(r.getOffset(), c.wantOffset) << c.offset;
        EXPECT_EQ(r.getLength(), c.wantLength) << c.offset;
    }
    EXPECT_TRUE(String(StringRange<wchar_t>::head(s, 2)) == L"he");
    EXPECT_TRUE(String(StringRange<wchar_t>::head(s, 9)) == L"hello");
    EXPECT_TRUE(String(StringRange<wchar_t>::allButLast(s, 2)) == L"hel");
    EXPECT_EQ(StringRange<wchar_t>::allButLast(s, 5).getLength(), 0u);
    size_t passed = 0;
    // The range is "ello". passed counts the units skipped before the match: 'e' from the front,
    // and 'o' from the back for findLastChar. Without a match it is the whole length, 4.
    StringRange<wchar_t> r(s, 1, 4);
    EXPECT_TRUE(r.findChar(L'l', passed));
    EXPECT_EQ(passed, 1u);
    EXPECT_TRUE(r.findLastChar(L'l', passed));
    EXPECT_EQ(passed, 1u);
    EXPECT_FALSE(r.findChar(L'h', passed));
    EXPECT_EQ(passed, 4u);
    EXPECT_TRUE(String(r + L'!') == L"ello!");
}

namespace
{
int destroyedStates = 0;
}
namespace Corvane
{
struct ProgInstanceState
{
    int id;
};
// OptionalValue disposes of its record through this function, so the counter shows when that
// happens.
void destroyProgInstanceState(ProgInstanceState* state)
{
    ++destroyedStates;
    delete state;
}
} // namespace Corvane

TEST(OptionalValue, SetFromItsOwnValueKeepsTheText)
{
    OptionalValue<String> v;
    v.set(String(L"service"));
    v.set(v.get()); // the only holder hands in its own text
    EXPECT_TRUE(v.hasValue());
    EXPECT_TRUE(v.get() == L"service");
    EXPECT_EQ(destroyedStates, 0); // no record: nothing destroyed
    // The value takes over the record. The next set destroys it and leaves the state null, so a
    // record never outlasts the value it was attached to.
    v.setState(new ProgInstanceState{7});
    v.set(String(L"other"));
    EXPECT_EQ(destroyedStates, 1);
    EXPECT_EQ(v.getState(), nullptr);
    EXPECT_TRUE(v.get() == L"other");
}

TEST(String, IteratesForwardAndBackward)
{
    String s(L"ab");
    auto fwd = s.getFwdIterator();
    EXPECT_EQ(fwd.getNext(), L'a');
    EXPECT_EQ(fwd.peek(), L'b');
    EXPECT_EQ(fwd.getNext(), L'b');
    EXPECT_FALSE(fwd.hasItems());
    try
    {
        fwd.peek();
        FAIL() << "no error";
    }
    catch (const IteratorNoMoreItems& e)
    {
        // String borrows its iterator from the array type beneath it, so the location names ArrayT
        // and not String.
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::ArrayT<wchar_t,class Corvane::FlatArray<wchar_t const ,class "
                     "Corvane::StringCore<wchar_t> > >::Iterator::peek");
    }
    auto back = s.getBackIterator();
    EXPECT_EQ(back.getNext(), L'b');
    EXPECT_EQ(back.getNext(), L'a');
    EXPECT_THROW(back.getNext(), IteratorNoMoreItems);
    String null;
    // A string without a buffer iterates as an empty one.
    EXPECT_FALSE(null.getFwdIterator().hasItems());
}
