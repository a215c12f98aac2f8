// Timing for the benchmarks: the performance counter in seconds, and the best time of several rounds.
// Header only; nothing to own.
#pragma once

#include <windows.h>

#include <utility>

namespace BenchTimer
{

// Seconds since an arbitrary start, from the performance counter.
inline double now()
{
    static LARGE_INTEGER freq = []
    {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// The shortest time, in seconds, of `rounds` calls of fn().
template <class Fn> double bestOf(int rounds, Fn fn)
{
    double b = 1e9;
    for (int r = 0; r < rounds; ++r)
    {
        const double t0 = now();
        fn();
        const double t = now() - t0;
        if (t < b)
            b = t;
    }
    return b;
}

// The shortest times of `rounds` alternating calls of a() and b(), each returning its own time in
// seconds; alternating spreads the machine's changing load over both.
template <class A, class B> std::pair<double, double> bestOfAlternating(int rounds, A a, B b)
{
    std::pair<double, double> best{1e9, 1e9};
    for (int r = 0; r < rounds; ++r)
    {
        const double ta = a();
        const double tb = b();
        if (ta < best.first)
            best.first = ta;
        if (tb < best.second)
            best.second = tb;
    }
    return best;
}

} // namespace BenchTimer
