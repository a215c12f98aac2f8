/*
 * Cuts trailing separators off a path by shortening the view of it; the characters stay as they
 * are.
 */
#include "framework/platform/PathSeparators.h"

namespace Corvane
{

ConstStringT<wchar_t> withoutTrailingSeparators(ConstStringT<wchar_t> path)
{
    std::size_t length = path.getLength();
    // "C:/inst//" goes from 9 characters to 7. "C:/" keeps its 3 because of the colon, and "//"
    // stops at 1.
    while (length > 1 && isPathSeparator(path[length - 1]) && path[length - 2] != L':')
        --length;
    return ConstStringT<wchar_t>(path.getData(), length);
}

String withoutTrailingSeparators(const String& path)
{
    const ConstStringT<wchar_t> trimmed = withoutTrailingSeparators(path.getConstStr());
    // Equal lengths mean nothing was cut, so no new string is built.
    return trimmed.getLength() == path.getLength() ? path : String(trimmed);
}

} // namespace Corvane
