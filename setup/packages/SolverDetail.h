// Small helpers the solver's files share: weight exponents, log rendering and hashing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/core/StdAlloc.h"
#include "framework/core/String.h"
#include "framework/core/TextFormatBuffer.h"
#include "setup/packages/SolverLog.h"
#include "setup/packages/Solver_t.h"

namespace TrmSetup
{
namespace solverDetail
{

// The greatest value of the type, so a real score compares as smaller.
inline constexpr std::int64_t noScore = std::numeric_limits<std::int64_t>::max();
inline constexpr unsigned maxGreedyDepth = 4096;
inline constexpr std::uint64_t refineBudget = 2000;

// A weight 2^-e as its exponent e (weights are powers of 1/2 at most 1; others are rounded).
inline std::int32_t weightExponent(double weight)
{
    // Written as a negation so that NaN is caught along with zero and negative weights; all get
    // the largest exponent, 1048576.
    if (!(weight > 0.0))
        return 1 << 20;
    if (weight >= 1.0)
        return 0;
    const double e = -std::log2(weight);
    // 0.25 gives 2, and 0.3 gives about 1.74, which rounds to 2.
    return e > double(1 << 20) ? (1 << 20) : static_cast<std::int32_t>(std::lround(e));
}

inline double scoreWeight(std::int64_t score)
{
    // The score is capped before it is narrowed to int. The result is 0 long before the cap, while
    // a score of 3 gives 0.125.
    return std::ldexp(1.0, -static_cast<int>(std::min<std::int64_t>(score, 100000)));
}

inline const char* actionText(std::int32_t action)
{
    // Anything but install reads as "uninstall".
    return action == Solver_t::actionInstall ? "install" : "uninstall";
}

inline ISolverLogSink* logSinkFor(int level)
{
    // Null means the level is off, so callers can skip building the line; writeLine needs a sink
    // that is not null.
    ISolverLogSink& sink = getSolverLogSink();
    return sink.isEnabled(level) ? &sink : nullptr;
}

using LineFormat = Corvane::TextFormatBuffer<wchar_t, Corvane::StdAlloc>;

inline void writeLine(ISolverLogSink* sink, int level, const char* function, int line, LineFormat& fmt)
{
    sink->write(level, function, line, Corvane::String(fmt.render()));
}

inline std::uint64_t mixHash(std::uint64_t h, std::uint64_t v)
{
    // The result depends on the order in which values are mixed in.
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

inline std::size_t addressHash(const void* p)
{
    std::uint64_t x = reinterpret_cast<std::uintptr_t>(p);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}

} // namespace solverDetail
} // namespace TrmSetup
