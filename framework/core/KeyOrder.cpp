#include "framework/core/KeyOrder.h"

#include "framework/core/AsciiCase.h"

namespace Corvane
{

int StringNoCaseOrder::compare(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    return compareAsciiNoCase(a, b, ZeroUnit::endsUnits);
}

int compareEnvNames(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b)
{
    return compareAsciiNoCase(a, b, ZeroUnit::endsText);
}

bool envNameLessNoCase(const String& stored, const String& newName)
{
    return compareEnvNames(newName.getConstStr(), stored.getConstStr()) < 0;
}

} // namespace Corvane
