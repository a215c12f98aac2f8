// Insert, find and erase of 10^5 and 10^6 string keys: Map<String,String>/Set<String> against
// std::map<std::wstring,std::wstring>/std::set<std::wstring> in the same run, best of a few rounds.
// Ratios are ours / standard (below 1 is faster).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "bench/BenchTimer.h"
#include "framework/core/KeyOrder.h"
#include "framework/core/Map.h"
#include "framework/core/Set.h"
#include "framework/core/String.h"

using namespace Corvane;

namespace
{

// Measures insert, find and erase on Map and Set beside their standard counterparts, with
// identical texts in identical order. makeKeys prepares the keys once for each size, and run then
// takes both containers through the three phases in every round, ours first. Times keeps the best
// of each phase, from which the ratios are printed. The key type differs between the two sides, so
// the numbers compare String with std::wstring as well as the containers.
const int rounds = 3;

// Receives the counts from each round, so the finds cannot be dropped as having no effect.
volatile std::size_t sink;

// Each phase keeps its own minimum, so the three printed times may come from different rounds. The
// starting value of 1e9 seconds is beyond what a round takes.
struct Times
{
    double insert = 1e9, find = 1e9, erase = 1e9;
    void keepBest(double i, double f, double e)
    {
        insert = std::min(insert, i);
        find = std::min(find, f);
        erase = std::min(erase, e);
    }
};

// ours and std hold the same text at the same index, and lookup is a permutation of those indexes,
// so a single lookup order serves both sides.
struct Keys
{
    std::vector<String> ours;        // insertion order
    std::vector<std::wstring> std;   // same texts
    std::vector<std::size_t> lookup; // another order for find and erase
};

Keys makeKeys(std::size_t n)
{
    Keys k;
    // The fixed seed gives the same keys and the same orders on each run of the program, so runs
    // can be compared.
    std::mt19937 rng(12345);
    std::vector<unsigned> numbers(n);
    // Multiplying by an odd number modulo 2^32 maps different values to different results, so no
    // key repeats. Index 1 gives 2654435761, which becomes "package-9e3779b1".
    for (std::size_t i = 0; i < n; ++i)
        numbers[i] = static_cast<unsigned>(i) * 2654435761u; // distinct, scattered
    std::shuffle(numbers.begin(), numbers.end(), rng);
    wchar_t buf[32];
    for (unsigned v : numbers)
    {
        // Eight letters and signs plus eight hex digits make 16 characters, well within the
        // buffer. The long common prefix means that a comparison has to pass eight equal
        // characters before it can decide.
        swprintf(buf, 32, L"package-%08x", v);
        k.ours.emplace_back(buf);
        k.std.emplace_back(buf);
    }
    k.lookup.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        k.lookup[i] = i;
    std::shuffle(k.lookup.begin(), k.lookup.end(), rng);
    return k;
}

// Insertion differs between maps and sets and is passed in as a callable; find and erase take just
// the key in both, so one body serves all four containers.
template <class Ours, class Std, class InsertOurs, class InsertStd>
void run(const char* name, const Keys& keys, InsertOurs insertOurs, InsertStd insertStd)
{
    Times ours, stdTimes;
    for (int r = 0; r < rounds; ++r)
    {
        {
            // Created before the first clock reading and destroyed after the last, so neither is
            // timed. By then the erases have emptied it.
            Ours c;
            double t0 = BenchTimer::now();
            for (const String& s : keys.ours)
                insertOurs(c, s);
            double t1 = BenchTimer::now();
            std::size_t found = 0;
            // Our find returns a pointer that is null for a missing key, where the standard one
            // returns end(). Adding up the hits uses each result.
            for (std::size_t i : keys.lookup)
                found += c.find(keys.ours[i]) != nullptr;
            double t2 = BenchTimer::now();
            for (std::size_t i : keys.lookup)
                c.erase(keys.ours[i]);
            double t3 = BenchTimer::now();
            // With all keys found and then erased this is n + 0, so the sum depends on all three
            // phases.
            sink = found + c.getCount();
            ours.keepBest(t1 - t0, t2 - t1, t3 - t2);
        }
        {
            Std c;
            double t0 = BenchTimer::now();
            for (const std::wstring& s : keys.std)
                insertStd(c, s);
            double t1 = BenchTimer::now();
            std::size_t found = 0;
            for (std::size_t i : keys.lookup)
                found += c.find(keys.std[i]) != c.end();
            double t2 = BenchTimer::now();
            for (std::size_t i : keys.lookup)
                c.erase(keys.std[i]);
            double t3 = BenchTimer::now();
            sink = found + c.size();
            stdTimes.keepBest(t1 - t0, t2 - t1, t3 - t2);
        }
    }
    std::printf(
        "%-28s %9zu  insert %7.1f ms (ratio %.2f)  find %7.1f ms (ratio %.2f)  erase %7.1f ms (ratio %.2f)\n",
        name, keys.ours.size(), ours.insert * 1e3, ours.insert / stdTimes.insert, ours.find * 1e3,
        ours.find / stdTimes.find, ours.erase * 1e3, ours.erase / stdTimes.erase);
    std::printf("%-28s %9zu  insert %7.1f ms              find %7.1f ms              erase %7.1f ms\n",
                "  (standard)", keys.ours.size(), stdTimes.insert * 1e3, stdTimes.find * 1e3,
                stdTimes.erase * 1e3);
}

} // namespace

// Optional arguments: the key counts to run (default 100000 and 1000000).
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::size_t> sizes{100000, 1000000};
    if (argc > 1)
    {
        sizes.clear();
        // Arguments replace the default sizes instead of adding to them.
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::wcstoul(argv[i], nullptr, 10));
    }
    for (std::size_t n : sizes)
    {
        const Keys keys = makeKeys(n);
        const String value(L"C:\\Program Files\\value");
        const std::wstring stdValue(L"C:\\Program Files\\value");
        // The value is built once, outside the timing, so a timed insert pays for copying it but
        // not for making it from a literal. As the keys are distinct, emplace never meets one that
        // is already present.
        run<Map<String, String, StringOrder>, std::map<std::wstring, std::wstring>>(
            "Map<String,String>", keys, [&](auto& c, const String& k) { c.insert(k, value); },
            [&](auto& c, const std::wstring& k) { c.emplace(k, stdValue); });
        run<Set<String, StringOrder>, std::set<std::wstring>>(
            "Set<String>", keys, [](auto& c, const String& k) { c.insert(k); },
            [](auto& c, const std::wstring& k) { c.insert(k); });
    }
    return 0;
}
