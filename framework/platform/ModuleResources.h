// The resources a module carries: the names of one type's named resources, and writing one out as a
// new file.
#pragma once

#include "framework/core/AutoArrayT.h"
#include "framework/core/String.h"

namespace Corvane
{

// The names of the module's named resources of the type; numbered ones are left out. None when the
// module has no resource of the type.
AutoArrayT<String> moduleResourceNames(void* module, const wchar_t* type);

// How far writeModuleResource got.
enum class ResourceWrite
{
    written,
    notOpened, // the resource is missing or the file cannot be made
    notWritten
};

// Writes the resource as the new file fileName (an existing file is not replaced). On failure the system's
// last error tells why.
ResourceWrite writeModuleResource(void* module, const wchar_t* type, const wchar_t* name,
                                  const wchar_t* fileName) noexcept;

} // namespace Corvane
