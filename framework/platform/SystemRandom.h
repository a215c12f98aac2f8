// Random numbers from the system's cryptographic generator: for names that other accounts must not be able
// to foresee.
#pragma once

#include <cstdint>

namespace Corvane
{

// A random 32-bit value from the system's preferred generator (BCryptGenRandom, bound at its first call from
// the system folder). ErrNoWithDescException when the system gives none.
std::uint32_t systemRandom32();

} // namespace Corvane
