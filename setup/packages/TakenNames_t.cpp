/*
 * Decides whether a file name clashes with one already given out, comparing it with the stored
 * names in turn and erring towards a clash, and builds the numbered names.
 */
#include "setup/packages/TakenNames_t.h"

#include <string>

#include "framework/core/AsciiCase.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

bool isAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Units the file system may take for one (see mayNameOneFile).
bool mayBeOneUnit(wchar_t a, wchar_t b)
{
    if (a < 0x80 && b < 0x80)
        return asciiLower(a) == asciiLower(b);
    if (a >= 0x80 && b >= 0x80)
        return true;
    // One unit is ASCII here: a letter may be the other case of a unit beyond ASCII, as 'k' is of
    // the Kelvin sign, while a digit or '_' has no case.
    return isAsciiLetter(a < 0x80 ? a : b);
}

} // namespace

bool mayNameOneFile(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    if (a.getLength() != b.getLength())
        return false;
    for (std::size_t i = 0; i < a.getLength(); ++i)
        if (!mayBeOneUnit(a[i], b[i]))
            return false;
    return true;
}

String numberedFileName(const String& stem, std::uint32_t number, const String& rest)
{
    // Number 0 counts as 1: "a" and "inf" give "a.inf" for both, "a-2.inf" for 2.
    if (number <= 1)
        return String(stem + L'.' + rest);
    const std::wstring digits = std::to_wstring(number);
    return String(stem + L'-' + ConstStringT<wchar_t>(digits.data(), digits.size()) + L'.' + rest);
}

bool TakenNames_t::holds(ConstStringT<wchar_t> name) const
{
    for (const String& taken : names)
        if (mayNameOneFile(taken.getConstStr(), name))
            return true;
    return false;
}

} // namespace TrmSetup
