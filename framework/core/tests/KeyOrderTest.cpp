// Key orders of the map and set instances, as tables of pairs.
#include "framework/core/KeyOrder.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace Corvane;

namespace
{

struct Case
{
    const wchar_t* a;
    const wchar_t* b;
    int expected; // sign of compare(a, b)
};

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(KeyOrderTest, CodeUnitOrder)
{
    // Upper case letters have lower codes, so "Path" sorts after "PATH", and a prefix sorts before
    // the longer string. 0xFFFF must rank above 'a', which fails if code units are compared as
    // signed 16-bit values.
    const Case cases[] = {
        {L"a", L"b", -1}, {L"ab", L"a", 1},      {L"a", L"ab", -1},    {L"ab", L"b", -1},
        {L"", L"", 0},    {L"Path", L"PATH", 1}, {L"\xFFFF", L"a", 1}, {L"same", L"same", 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(sign(StringOrder::compare(c.a, c.b)), c.expected) << (const void*)c.a;
        // The functor form is a strict less-than, so equal strings must give false.
        EXPECT_EQ(StringOrder()(c.a, c.b), c.expected < 0);
    }
}

TEST(KeyOrderTest, CaseInsensitiveSetOrder)
{
    // The table pins folding to lower case: '_' (0x5F) sorts before 'b' (0x62) but would sort
    // after 'B' (0x42).
    const Case cases[] = {
        {L"Path", L"PATH", 0}, {L"a^", L"A_", -1}, {L"A_", L"ab", -1},
        {L"abc", L"ABCD", -1}, {L"b", L"A", 1},    {L"\x00C4", L"\x00E4", -1}, // only A-Z fold
        {L"", L"x", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(StringNoCaseOrder::compare(c.a, c.b)), c.expected);
}

TEST(KeyOrderTest, TypeIdentityOrderPutsNullFirst)
{
    const std::type_info* a = &typeid(int);
    const std::type_info* b = &typeid(double);
    EXPECT_TRUE(TypeInfoOrder::less(nullptr, a));
    EXPECT_FALSE(TypeInfoOrder::less(a, nullptr));
    EXPECT_FALSE(TypeInfoOrder::less(a, a));
    EXPECT_FALSE(TypeInfoOrder::less(nullptr, nullptr));
    // Which type comes first is up to the implementation, so the test asks just that exactly one
    // direction holds.
    EXPECT_NE(TypeInfoOrder::less(a, b), TypeInfoOrder::less(b, a));
    EXPECT_EQ(TypeInfoOrder::compare(a, b), a->before(*b) ? -1 : 1);
}

TEST(KeyOrderTest, AddressOrderIsUnsigned)
{
    int values[2] = {0, 0};
    EXPECT_EQ(AddressOrder::compare(&values[0], &values[1]), -1);
    EXPECT_EQ(AddressOrder::compare(&values[1], &values[0]), 1);
    EXPECT_EQ(AddressOrder::compare(&values[1], &values[1]), 0);
    // An address with its top bit set, which a signed comparison would place below the array. It
    // is compared but not dereferenced.
    auto* high = reinterpret_cast<int*>(~std::uintptr_t(0) & ~std::uintptr_t(3));
    EXPECT_EQ(AddressOrder::compare(&values[0], high), -1);
}

} // namespace
