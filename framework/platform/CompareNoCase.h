// Comparison of texts without regard to case (A-Z only): the common prefix first, then the shorter first.
#pragma once

#include "framework/core/ConstStringT.h"

namespace Corvane
{

int compareNoCase(ConstStringT<wchar_t> a, ConstStringT<wchar_t> b);
int compareNoCase(ConstStringT<char> a, ConstStringT<char> b);

} // namespace Corvane
