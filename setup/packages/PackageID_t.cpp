#include "setup/packages/PackageID_t.h"

#include "framework/core/KeyOrder.h"
#include "framework/core/Utf16Surrogates.h"
#include "setup/packages/Versions.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// Letters and digits of the wide-character classification: ASCII ones, and beyond ASCII the code points
// that are letters in the common scripts (everything above 0x7F that is not punctuation, a symbol, a
// blank or a surrogate).
bool isLetterOrDigit(wchar_t c)
{
    if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))
        return true;
    if (c < 0xAA)
        return false;
    if (isHighSurrogate(c) || isLowSurrogate(c))
        return false;
    if (c < 0xC0)
        return c == 0xAA || c == 0xB5 || c == 0xBA || c == 0xB2 || c == 0xB3 || c == 0xB9 || c == 0xBC ||
               c == 0xBD || c == 0xBE;
    if (c == 0xD7 || c == 0xF7)
        return false;
    if (c >= 0x2000 && c <= 0x2BFF)
        return false; // general punctuation, symbols, arrows, box drawing
    if (c >= 0x3000 && c <= 0x303F)
        return false; // CJK punctuation
    if (c >= 0xFE30 && c <= 0xFE4F)
        return false;
    if (c >= 0xFF00 && c <= 0xFF0F)
        return false; // full-width punctuation
    if (c >= 0xE000 && c <= 0xF8FF)
        return false; // private use
    return true;
}

} // namespace

int PackageID_t::compare(const PackageID_t& a, const PackageID_t& b)
{
    const int byName = StringOrder::compare(a.name.getConstStr(), b.name.getConstStr());
    if (byName != 0)
        return byName;
    return -compareVersions(a.version.getConstStr(), b.version.getConstStr());
}

String PackageID_t::toString() const
{
    return String(name + L" " + version);
}

String PackageID_t::toFileName() const
{
    String text = toString();
    const std::size_t n = text.getLength();
    Corvane::AutoArrayT<wchar_t> out;
    out.addExtra(n);
    const wchar_t* p = text.getData();
    for (std::size_t i = 0; i < n; ++i)
        out.add(isLetterOrDigit(p[i]) ? p[i] : L'_');
    return n ? String(out.getData(), n) : String(L"");
}

} // namespace TrmSetup
