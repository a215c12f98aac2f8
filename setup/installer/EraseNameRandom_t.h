// Leftover names of the in-use file remover: "~~erase-<ticks>-<pid>-<n>.$$$", n from a multiply-with-carry
// generator that the caller makes fresh for every run (so a run always yields the same sequence of n).
#pragma once

#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace TrmSetup
{

class EraseNameRandom_t
{
public:
    // Advances the state once; the result, lowest + 0..range-1, comes from the state before the step.
    std::uint32_t next();

    std::uint32_t lowest = 0;
    std::uint32_t range = 100000;
    std::uint32_t value = 0;
    std::uint32_t x = 1733789207u;
    std::uint32_t carry = 598978u;
};

// "~~erase-%1-%2-%3.$$$": tick count (signed), process id, the generator's next value.
Corvane::String makeEraseName(EraseNameRandom_t& generator);

// Begins with "~~erase" and ends with ".$$$" (case-sensitive).
bool isEraseLeftover(Corvane::ConstStringT<wchar_t> name);

} // namespace TrmSetup
