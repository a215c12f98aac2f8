// Deadlines of waits: tick counts of GetTickCount with 0xFFFFFFFF for none. Time left is taken from the
// signed 32-bit difference of tick counts, so deadlines keep working across the wrap of the tick count.
#pragma once

#include <cstdint>

namespace Corvane
{

using Deadline = std::uint32_t;

inline constexpr Deadline noDeadline = 0xFFFFFFFFu;
inline constexpr std::uint32_t waitUnlimited = 0xFFFFFFFFu;

// The deadline timeoutMs from now; -1 (or a tick count that reads 0xFFFFFFFF) gives no deadline.
Deadline makeDeadline(std::int32_t timeoutMs);
// The same from a given tick count.
Deadline makeDeadlineAt(std::uint32_t now, std::int32_t timeoutMs);

// Milliseconds left before the deadline: waitUnlimited without a deadline, 0 once it has passed.
std::uint32_t timeLeft(Deadline deadline);
std::uint32_t timeLeftAt(Deadline deadline, std::uint32_t now);

} // namespace Corvane
