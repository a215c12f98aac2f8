/*
 * Delegates to the shared ASCII case-folding comparison, in its zero-ended mode.
 */
#include "framework/core/KeyOrder.h"

#include "framework/core/AsciiCase.h"

namespace Corvane
{

int StringNoCaseOrder::compare(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    return compareAsciiNoCase(a, b, ZeroUnit::endsUnits);
}

} // namespace Corvane
