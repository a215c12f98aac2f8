// Sort filter: greatest first, the overflow slot of a fixed-capacity array, and the errors at both ends.
#include "framework/core/SortFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/core/AllocatorLimitException.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/StaticAlloc.h"

using namespace Corvane;

namespace
{

template <class F> std::vector<unsigned> drain(F& f)
{
    std::vector<unsigned> out;
    while (f.hasItems())
        out.push_back(f.output());
    return out;
}

TEST(SortFilterTest, GreatestFirst)
{
    SortFilter<unsigned> f;
    for (unsigned v : {3u, 9u, 1u, 7u})
        f.input(v);
    EXPECT_EQ(drain(f), (std::vector<unsigned>{9, 7, 3, 1}));
    try
    {
        f.output();
        FAIL() << "an empty filter must raise";
    }
    catch (const IteratorNoMoreItems& e)
    {
        EXPECT_EQ(e.getType(), typeid(unsigned));
        const std::string fn = e.getLocation().function;
        EXPECT_EQ(fn.rfind("Corvane::SortFilter<unsigned int,", 0), 0u) << fn;
        EXPECT_NE(fn.find(",class Corvane::StdAlloc>::output"), std::string::npos) << fn;
    }
}

TEST(SortFilterTest, RandomInputsComeOutSorted)
{
    std::mt19937 rng(5);
    SortFilter<unsigned> f;
    std::vector<unsigned> in;
    for (int i = 0; i < 500; ++i)
    {
        in.push_back(rng() % 100);
        f.input(in.back());
        if (i % 7 == 0)
        { // interleaved outputs take the current greatest
            unsigned greatest = *std::max_element(in.begin(), in.end());
            EXPECT_EQ(f.output(), greatest);
            in.erase(std::find(in.begin(), in.end(), greatest));
        }
    }
    std::sort(in.rbegin(), in.rend());
    EXPECT_EQ(drain(f), in);
}

TEST(SortFilterTest, FullArrayParksOneItemThenRefuses)
{
    SortFilter<unsigned, std::less<unsigned>, StaticAlloc<4>> f;
    for (unsigned v : {3u, 9u, 1u, 7u})
        f.input(v);
    f.input(5); // the array is full: parked
    EXPECT_TRUE(f.isOverflowOccupied());
    try
    {
        f.input(8);
        FAIL() << "a second refused item must raise";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_EQ(e.getType(), typeid(unsigned));
        ASSERT_NE(e.getReason(), nullptr);
        EXPECT_NE(dynamic_cast<AllocatorLimitException*>(e.getReason()), nullptr);
    }
    EXPECT_TRUE(f.isOverflowOccupied());
    EXPECT_EQ(f.getCount(), 5u);
    // An output in between takes the greater of the parked item and the top, and frees the slot.
    EXPECT_EQ(f.output(), 9u);
    EXPECT_FALSE(f.isOverflowOccupied());
    f.input(8);
    EXPECT_EQ(drain(f), (std::vector<unsigned>{8, 7, 5, 3, 1}));

    // The parked item itself leaves when it is the greatest.
    for (unsigned v : {1u, 2u, 3u, 4u, 6u})
        f.input(v);
    EXPECT_EQ(f.output(), 6u);
    EXPECT_EQ(drain(f), (std::vector<unsigned>{4, 3, 2, 1}));
}

} // namespace
