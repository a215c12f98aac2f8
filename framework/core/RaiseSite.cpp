#include "framework/core/RaiseSite.h"

#include <cstring>
#include <string>

#include "framework/core/TypeName.h"

namespace Corvane::_intr
{

const char* memberFunctionName(const std::type_info& cls, const char* member)
{
    std::string name = readableTypeName(cls);
    for (const char* prefix : {"class ", "struct "})
    {
        const std::size_t len = std::strlen(prefix);
        if (name.compare(0, len, prefix) == 0)
        {
            name.erase(0, len);
            break;
        }
    }
    name += "::";
    name += member;
    // Kept for the life of the process: raise sites hold the pointer in a static.
    char* text = new char[name.size() + 1];
    std::memcpy(text, name.c_str(), name.size() + 1);
    return text;
}

} // namespace Corvane::_intr
