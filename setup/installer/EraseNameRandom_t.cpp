/*
 * Builds the names for leftover files from tick count, process id and a generated number, and
 * recognises such names later by head and tail alone.
 */
#include "setup/installer/EraseNameRandom_t.h"

#include <windows.h>

#include "framework/core/SmallAlloc.h"
#include "framework/core/TextFormatBuffer.h"

using namespace Corvane;

namespace TrmSetup
{

std::uint32_t EraseNameRandom_t::next()
{
    // The high half of the 64-bit product scales x to the range without a division: the initial x
    // gives 40367 of 100000.
    value = lowest + static_cast<std::uint32_t>((static_cast<std::uint64_t>(range) * x) >> 32);
    const std::uint64_t t = static_cast<std::uint64_t>(x) * 2083801278u + carry;
    x = static_cast<std::uint32_t>(t);
    carry = static_cast<std::uint32_t>(t >> 32);
    return value;
}

String makeEraseName(EraseNameRandom_t& generator)
{
    const std::uint32_t number = generator.next();
    TextFormatBuffer<wchar_t, SmallAlloc<256>> format;
    format.setPattern(L"~~erase-%1-%2-%3.$$$");
    // Signed, so the number turns negative after about 24.9 days of uptime.
    format.setArgSigned(static_cast<std::int32_t>(GetTickCount()));
    format.setArgUnsigned(static_cast<std::uint32_t>(GetCurrentProcessId()));
    format.setArgUnsigned(number);
    return String(format.render());
}

bool isEraseLeftover(ConstStringT<wchar_t> name)
{
    static const ConstStringT<wchar_t> head(L"~~erase");
    static const ConstStringT<wchar_t> tail(L".$$$");
    const std::size_t length = name.getLength();
    // Head and tail must not overlap, and the tail index must not wrap: the shortest match has 7 +
    // 4 = 11 characters.
    if (length < head.getLength() + tail.getLength())
        return false;
    for (std::size_t i = 0; i < head.getLength(); ++i)
        if (name[i] != head[i])
            return false;
    for (std::size_t i = 0; i < tail.getLength(); ++i)
        if (name[length - tail.getLength() + i] != tail[i])
            return false;
    return true;
}

} // namespace TrmSetup
