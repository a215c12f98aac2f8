// Readable names of run-time types for messages: "class Corvane::AutoArrayT<wchar_t,class
// Corvane::StdAlloc>". Light: standard library only.
#pragma once

#include <string>
#include <typeinfo>

namespace Corvane::_intr
{

// The demangled name with "class " before every class name, no blank after commas and "> >" between closers.
std::string readableTypeName(const std::type_info& type);

// The same normalisation applied to an already demangled name.
std::string normaliseTypeName(const char* demangled);

} // namespace Corvane::_intr
