// Appending 10^6 items: AutoArrayT against std::vector in the same run, best of several rounds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "bench/BenchTimer.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/SmallAlloc.h"

using namespace Corvane;

namespace
{

// Times the same one million appends on AutoArrayT and on std::vector and prints the two best
// times with their ratio. The measurements differ in what they leave out: compare includes growth
// and runs for several item types, compareReserved takes growth away, and vectorWithArrayGrowth
// gives std::vector a 3/2 growth rule, so the growth policy can be judged apart from the
// container. Each timed lambda builds, fills and destroys its own container, so allocating and
// freeing are part of each round. The final count goes into sink at the end of each round.
const int items = 1000000;
const int rounds = 15;

// Volatile, so the store at the end of a round must really happen and the count it needs has to be
// computed.
volatile std::size_t sink;

// make(i) runs inside the timed loop for both containers. Its cost is therefore in both times and
// pulls the ratio towards 1, which matters most for items that are costly to build, such as
// strings.
template <class T, class Make> void compare(const char* name, Make make)
{
    const double autoArray = BenchTimer::bestOf(rounds,
                                                [&]
                                                {
                                                    // Local to the lambda, so its destructor runs before
                                                    // bestOf reads the clock again.
                                                    AutoArrayT<T> a;
                                                    for (int i = 0; i < items; ++i)
                                                        a.add(make(i));
                                                    sink = a.getCount();
                                                });
    const double vector = BenchTimer::bestOf(rounds,
                                             [&]
                                             {
                                                 std::vector<T> v;
                                                 // No reserve: grows as AutoArrayT does.
                                                 for (int i = 0; i < items; ++i)
                                                     // NOLINTNEXTLINE(performance-inefficient-vector-operation)
                                                     v.push_back(make(i));
                                                 sink = v.size();
                                             });
    // Times arrive in seconds and are printed in milliseconds. A ratio above 1 means AutoArrayT
    // was slower: 3 ms against 2 ms prints 1.50.
    std::printf("%-22s AutoArrayT %8.3f ms   std::vector %8.3f ms   ratio %.2f\n", name, autoArray * 1e3,
                vector * 1e3, autoArray / vector);
}

// The same appends with the room reserved first: the cost of add itself, without growth.
void compareReserved()
{
    const double autoArray = BenchTimer::bestOf(rounds,
                                                []
                                                {
                                                    AutoArrayT<unsigned int> a;
                                                    // The array is still empty here, so room for this
                                                    // many more items is room for all of them, matching
                                                    // the reserve call on the vector below.
                                                    a.addExtra(items);
                                                    for (int i = 0; i < items; ++i)
                                                        a.add(static_cast<unsigned int>(i));
                                                    sink = a.getCount();
                                                });
    const double vector = BenchTimer::bestOf(rounds,
                                             []
                                             {
                                                 std::vector<unsigned int> v;
                                                 v.reserve(items);
                                                 for (int i = 0; i < items; ++i)
                                                     v.push_back(static_cast<unsigned int>(i));
                                                 sink = v.size();
                                             });
    std::printf("%-22s AutoArrayT %8.3f ms   std::vector %8.3f ms   ratio %.2f\n", "unsigned int, reserved",
                autoArray * 1e3, vector * 1e3, autoArray / vector);
}

// A std::vector made to follow the array's growth rule max(count * 3 / 2, need).
void vectorWithArrayGrowth()
{
    const double vector = BenchTimer::bestOf(rounds,
                                             []
                                             {
                                                 std::vector<unsigned int> v;
                                                 for (int i = 0; i < items; ++i)
                                                 {
                                                     // Growing by hand just before push_back would need
                                                     // room keeps the library's own growth rule out of
                                                     // play. The requested capacities run 1, 2, 3, 4, 6,
                                                     // 9: at size 4 the rule gives max(6, 5) = 6. The
                                                     // size + 1 term is needed at sizes 0 and 1, where
                                                     // 3/2 rounds down to 0 and 1 and would add no room.
                                                     if (v.size() == v.capacity())
                                                         v.reserve(std::max(v.size() * 3 / 2, v.size() + 1));
                                                     v.push_back(static_cast<unsigned int>(i));
                                                 }
                                                 sink = v.size();
                                             });
    std::printf("%-22s std::vector grown by 3/2: %8.3f ms\n", "unsigned int", vector * 1e3);
}

} // namespace

int wmain()
{
    std::printf("append %d items, best of %d rounds (ratio = AutoArrayT / std::vector)\n", items, rounds);
    compare<unsigned int>("unsigned int", [](int i) { return static_cast<unsigned int>(i); });
    // The remainder keeps the characters within 'a' to 'z'.
    compare<wchar_t>("wchar_t", [](int i) { return static_cast<wchar_t>(L'a' + i % 26); });
    // Lengths run from 1 to 8, short enough for the usual standard libraries to keep the text
    // inside the string object, so the appends measure moving items rather than a heap allocation
    // for each string.
    compare<std::string>("std::string (short)", [](int i) { return std::string(1 + i % 8, 'x'); });
    compareReserved();
    vectorWithArrayGrowth();
    return 0;
}
