#include "framework/core/KeyOrder.h"

namespace Corvane
{

namespace
{

inline unsigned foldAsciiLetter(unsigned c)
{
    return c - 'A' < 26u ? c + ('a' - 'A') : c;
}

} // namespace

int StringNoCaseOrder::compare(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    const std::size_t n = a.getLength() < b.getLength() ? a.getLength() : b.getLength();
    const wchar_t* pa = a.getData();
    const wchar_t* pb = b.getData();
    for (std::size_t i = 0; i < n; ++i)
    {
        const unsigned ca = foldAsciiLetter(static_cast<unsigned short>(pa[i]));
        const unsigned cb = foldAsciiLetter(static_cast<unsigned short>(pb[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            break;
    }
    if (a.getLength() == b.getLength())
        return 0;
    return a.getLength() < b.getLength() ? -1 : 1;
}

int compareEnvNames(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    const wchar_t* pa = a.getData();
    const wchar_t* pb = b.getData();
    const std::size_t la = a.getLength();
    const std::size_t lb = b.getLength();
    for (std::size_t i = 0;; ++i)
    {
        const unsigned ca = i < la ? foldAsciiLetter(static_cast<unsigned short>(pa[i])) : 0;
        const unsigned cb = i < lb ? foldAsciiLetter(static_cast<unsigned short>(pb[i])) : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

bool envNameLessNoCase(const String& stored, const String& newName)
{
    return compareEnvNames(newName.getConstStr(), stored.getConstStr()) < 0;
}

} // namespace Corvane
