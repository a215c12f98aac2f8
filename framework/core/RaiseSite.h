// Raise-site names of members of class templates, such as
// "Corvane::AutoArrayT<wchar_t,class Corvane::StdAlloc>::erase". The texts live until the process ends.
#pragma once

#include <typeinfo>

namespace Corvane::_intr
{

// The readable name of the class without its leading "class "/"struct ", then "::" and the member.
// Meant for a function-local static at the raise site: one text per site, built on first use.
const char* memberFunctionName(const std::type_info& cls, const char* member);

} // namespace Corvane::_intr
