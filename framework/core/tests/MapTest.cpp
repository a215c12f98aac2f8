// Map and Set instances over String, type identities and addresses.
#include "framework/core/Map.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "framework/core/IInterface.h"
#include "framework/core/KeyOrder.h"
#include "framework/core/LinkedList.h"
#include "framework/core/RuntimeAllocFactory.h"
#include "framework/core/Set.h"
#include "framework/core/String.h"

using namespace Corvane;

namespace
{

std::wstring text(const String& s)
{
    // An empty String may hold a null data pointer, which std::wstring must not be given.
    return std::wstring(s.getData() ? s.getData() : L"", s.getLength());
}

template <class S> std::vector<std::wstring> keys(const S& s)
{
    std::vector<std::wstring> out;
    for (auto it = s.getFwIter(); it.hasItems();)
    {
        const auto& e = it.getNext();
        // Map entries have a key member and set elements are the key themselves, so this check
        // lets one helper serve both containers.
        if constexpr (requires { e.key; })
            out.push_back(text(e.key));
        else
            out.push_back(text(e));
    }
    return out;
}

using Strings = std::vector<std::wstring>;

TEST(MapTest, StringSetInCodeUnitOrder)
{
    Set<String, StringOrder> s;
    for (const wchar_t* t : {L"b", L"a", L"c"})
        s.insert(String(t));
    EXPECT_EQ(keys(s), (Strings{L"a", L"b", L"c"}));
    bool exists = false;
    // Inserting a duplicate adds nothing: the flag is set, the iterator stands on the element
    // already there and the count stays at 3.
    auto it = s.insert(String(L"a"), &exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(text(it.peek()), L"a");
    EXPECT_EQ(s.getCount(), 3u);

    for (const wchar_t* t : {L"ab", L"Path", L"PATH"})
        s.insert(String(t));
    // Upper case sorts ahead of lower case, so 'P' (0x50) comes before 'a' (0x61), and "PATH"
    // before "Path".
    EXPECT_EQ(keys(s), (Strings{L"PATH", L"Path", L"a", L"ab", L"b", L"c"}));
    // Lookup by a view needs no String.
    EXPECT_NE(s.find(ConstStringT<wchar_t>(L"ab")), nullptr);
    EXPECT_EQ(s.find(ConstStringT<wchar_t>(L"abc")), nullptr);
    // seek stops at the first element not below the key. "aa" is absent and falls between "a" and
    // "ab", so it lands on "ab".
    EXPECT_EQ(text(s.seek(ConstStringT<wchar_t>(L"aa")).peek()), L"ab");
}

TEST(MapTest, CaseInsensitiveStringSet)
{
    Set<String, StringNoCaseOrder> s;
    for (const wchar_t* t : {L"Path", L"PATH", L"ab", L"A_", L"a^", L"path2"})
        s.insert(String(t));
    // Six inserts leave five elements: "PATH" equals "Path" under this order, and the spelling
    // inserted first is kept.
    EXPECT_EQ(keys(s), (Strings{L"a^", L"A_", L"ab", L"Path", L"path2"}));
}

TEST(MapTest, ServiceMapOrdersNullBeforeEveryType)
{
    using Services = LinkedList<IInterface*, StdFactory>;
    Map<const std::type_info*, Services, TypeInfoOrder> map;
    Services list;
    map.insert(&typeid(int), list);
    map.insert(&typeid(double), list);
    map.insert(nullptr, list);
    auto it = map.getFwIter();
    EXPECT_EQ(it.getNext().key, nullptr);
    EXPECT_EQ(map.getCount(), 3u);

    auto* entry = map.find(&typeid(double));
    ASSERT_NE(entry, nullptr);
    // A made-up pointer used purely as a value to store and compare. Nothing may be called through
    // it.
    IInterface* fake = reinterpret_cast<IInterface*>(&map);
    entry->value.insertFirst(fake);
    // find returns a pointer to the entry inside the map, so the change made through it shows up
    // in a second lookup. After the erase below, entry must not be used again.
    EXPECT_EQ(map.find(&typeid(double))->value.getFirst(), fake);
    EXPECT_TRUE(map.erase(entry));
    EXPECT_EQ(map.find(&typeid(double)), nullptr);
}

TEST(MapTest, ReplaceAndAddressKeys)
{
    int slots[3] = {};
    Map<int*, int, AddressOrder> m;
    m.insert(&slots[2], 2);
    m.insert(&slots[0], 0);
    // replace inserts when the key is absent and overwrites when it is present, so the second call
    // changes 10 to 11 and the count stays at 3.
    auto it = m.replace(&slots[1], 10);
    EXPECT_EQ(it.peek().value, 10);
    m.replace(&slots[1], 11);
    EXPECT_EQ(m.getCount(), 3u);
    std::vector<int> values;
    for (auto i = m.getFwIter(); i.hasItems();)
        values.push_back(i.getNext().value);
    EXPECT_EQ(values, (std::vector<int>{0, 11, 2}));
}

TEST(MapTest, CopiedMapSharesTheAllocatorOfItsSource)
{
    Map<String, String, StringOrder> a;
    a.insert(String(L"k"), String(L"v"));
    Map<String, String, StringOrder> b(a);
    EXPECT_EQ(b.getFactory().getAllocator(), a.getFactory().getAllocator());
    // One node for each map, both taken from the shared allocator. Sharing covers the memory but
    // not the entries, as the change made through b shows.
    EXPECT_EQ(a.getFactory().getAllocator()->getUsedSlots(), 2u);
    b.find(String(L"k"))->value = String(L"changed");
    EXPECT_EQ(text(a.find(String(L"k"))->value), L"v");
}

} // namespace

namespace
{

// Records what a map takes from and gives back to its allocator interface.
struct RecordingAlloc : IRuntimeAlloc
{
    // Sizes are logged in call order, so the test can compare the number of requests as well as
    // their sizes.
    std::vector<std::size_t> taken;
    std::vector<std::size_t> returned;
    using IRuntimeAlloc::alloc;
    void* alloc(std::size_t size) override
    {
        taken.push_back(size);
        return ::operator new(size);
    }
    void dealloc(void* block, std::size_t size) override
    {
        returned.push_back(size);
        ::operator delete(block);
    }
};

struct Request
{
    int socket = -1;
    int event = -1;
};

TEST(MapTest, RequestMapTakesNodesFromAnAllocatorInterface)
{
    RecordingAlloc alloc;
    using RequestMap = Map<unsigned, Request, NaturalOrder, RuntimeAllocFactory>;
    {
        // The map lives in an inner block so that its destructor gives back the node of key 7
        // before the lists are checked. The allocator is declared outside because it must outlive
        // the map.
        RequestMap requests{RuntimeAllocFactory(&alloc)};
        // Indexing with an absent key creates the entry with a default Request, hence -1. The next
        // line finds the same entry and takes no second node.
        EXPECT_EQ(requests[7u].socket, -1);
        requests[7u].socket = 3;
        requests[9u];
        EXPECT_EQ(requests.find(7u)->value.socket, 3);
        EXPECT_TRUE(requests.erase(requests.find(9u)));
        // find now returns null, and erasing null reports false instead of failing.
        EXPECT_FALSE(requests.erase(requests.find(9u)));
    }
    const std::size_t node = sizeof(RequestMap::ElemNode);
    // Two entries cost exactly two requests of one node each. The map takes nothing else from the
    // allocator, not even for its own bookkeeping.
    EXPECT_EQ(alloc.taken, (std::vector<std::size_t>{node, node}));
    EXPECT_EQ(alloc.returned, (std::vector<std::size_t>{node, node}));
}

} // namespace
