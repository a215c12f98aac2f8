/*
 * Passes read, peek and canRead on to the source, times each call and raises when the source gives
 * too much or gives it too slowly. Only read counts bytes, while all three add their elapsed time
 * to one window. waited judges that window once it is long enough and then starts a new one.
 */
#include "framework/platform/LimitedInput.h"

#include <windows.h>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/NumberConversion.h"

namespace Corvane
{

namespace
{

std::uint64_t tickCount()
{
    return GetTickCount64();
}

String decimal(std::uint64_t value)
{
    char digits[32];
    const ConstStringT<char> text = _intr::unsignedNumberToString(value, digits, 10);
    return String(text.getData(), text.getLength());
}

} // namespace

LimitedInput::LimitedInput(const RefCntPtr<ISeqFileHandle>& input, const String& sourceName,
                           const Limits& sourceLimits, Clock sourceClock)
    : source(input), name(sourceName), limits(sourceLimits), clock(sourceClock ? sourceClock : &tickCount)
{
}

std::size_t LimitedInput::read(void* buffer, std::size_t size)
{
    const std::uint64_t began = clock();
    const std::size_t got = source->read(buffer, size);
    total += got;
    windowBytes += got;
    // The check comes after the read, so the excess bytes are already in the caller's buffer when
    // this raises; exactly maxBytes still passes.
    if (total > limits.maxBytes)
        throw ErrorMessageException(CORVANE_LOC("Corvane::LimitedInput::read"),
                                    String(L"Stopped reading '" + name + L"': it sent more than " +
                                           decimal(limits.maxBytes) + L" bytes"));
    // Zero bytes mean the end only when some were asked for.
    waited(began, got == 0 && size != 0);
    return got;
}

std::size_t LimitedInput::peek(void* buffer, std::size_t size)
{
    const std::uint64_t began = clock();
    const std::size_t got = source->peek(buffer, size);
    waited(began, got == 0 && size != 0);
    return got;
}

bool LimitedInput::canRead()
{
    const std::uint64_t began = clock();
    const bool more = source->canRead();
    waited(began, !more);
    return more;
}

void LimitedInput::waited(std::uint64_t began, bool ended)
{
    windowWaited += clock() - began;
    // A source that has ended brought what it had, however slowly.
    if (ended || limits.minBytesPerSecond == 0 || limits.windowMs == 0 || windowWaited < limits.windowMs)
        return;
    // With a floor of 100 bytes a second and 2500 ms waited this gives 250: 249 bytes raise, 250
    // pass. The 64-bit product keeps large rates from wrapping.
    const std::uint64_t floor = std::uint64_t{limits.minBytesPerSecond} * windowWaited / 1000;
    if (windowBytes < floor)
        throw ErrorMessageException(CORVANE_LOC("Corvane::LimitedInput::read"),
                                    String(L"Stopped reading '" + name + L"': it sent " +
                                           decimal(windowBytes) + L" bytes in " +
                                           decimal(windowWaited / 1000) + L" s, less than " +
                                           decimal(limits.minBytesPerSecond) + L" bytes a second"));
    windowWaited = 0;
    windowBytes = 0;
}

} // namespace Corvane
