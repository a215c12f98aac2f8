#include "setup/packages/Versions.h"

#include <cstddef>

using namespace Corvane;

namespace TrmSetup
{

namespace
{

bool isLatest(ConstStringT<wchar_t> v)
{
    static const wchar_t word[] = L"latest";
    if (v.getLength() != 6)
        return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (v.getData()[i] != word[i])
            return false;
    return true;
}

// End of the piece that starts at `from` (the index of the next '.', or the length).
std::size_t pieceEnd(const wchar_t* p, std::size_t from, std::size_t length)
{
    while (from < length && p[from] != L'.')
        ++from;
    return from;
}

} // namespace

const String& versionLatest()
{
    static const String latest(L"latest");
    return latest;
}

int compareVersions(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    const std::size_t la = a.getLength();
    const std::size_t lb = b.getLength();
    const wchar_t* pa = a.getData();
    const wchar_t* pb = b.getData();
    if (la == lb)
    {
        std::size_t i = 0;
        while (i < la && pa[i] == pb[i])
            ++i;
        if (i == la)
            return 0;
    }
    if (isLatest(a))
        return 1;
    if (isLatest(b))
        return -1;

    // Pieces pairwise; an empty text is one empty piece, a final '.' leaves an empty last piece.
    std::size_t sa = 0;
    std::size_t sb = 0;
    for (;;)
    {
        const std::size_t ea = pieceEnd(pa, sa, la);
        const std::size_t eb = pieceEnd(pb, sb, lb);
        const std::size_t na = ea - sa;
        const std::size_t nb = eb - sb;
        const std::size_t width = na > nb ? na : nb;
        for (std::size_t k = 0; k < width; ++k)
        {
            // Left padding with blanks up to the longer piece.
            const unsigned ua =
                k < width - na ? 0x20u : static_cast<unsigned short>(pa[sa + k - (width - na)]);
            const unsigned ub =
                k < width - nb ? 0x20u : static_cast<unsigned short>(pb[sb + k - (width - nb)]);
            if (ua != ub)
                return ua > ub ? 1 : -1;
        }
        const bool moreA = ea < la;
        const bool moreB = eb < lb;
        if (!moreA || !moreB)
        {
            if (moreA)
                return 1;
            if (moreB)
                return -1;
            return 0;
        }
        sa = ea + 1;
        sb = eb + 1;
    }
}

} // namespace TrmSetup
