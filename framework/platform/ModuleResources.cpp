/*
 * Lists a module's named resources through a callback that appends to the caller's array, and
 * copies one resource's bytes into a newly created file. The copy finds, loads and locks the
 * resource before it creates the file, so a missing resource leaves no empty file behind.
 */
#include "framework/platform/ModuleResources.h"

#include <windows.h>

#include "framework/platform/KernelHandle.h"

namespace Corvane
{

namespace
{

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list)
{
    // A numbered resource passes its number in place of a pointer; a String built from it would
    // read an invalid address.
    if (!IS_INTRESOURCE(name))
        reinterpret_cast<AutoArrayT<String>*>(list)->add(String(name));
    return TRUE;
}

} // namespace

AutoArrayT<String> moduleResourceNames(void* module, const wchar_t* type)
{
    AutoArrayT<String> names;
    // A module without such resources reports the type as missing: no names.
    EnumResourceNamesW(static_cast<HMODULE>(module), type, collectName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

ResourceWrite writeModuleResource(void* module, const wchar_t* type, const wchar_t* name,
                                  const wchar_t* fileName) noexcept
{
    const HMODULE from = static_cast<HMODULE>(module);
    const HRSRC found = FindResourceW(from, name, type);
    const HGLOBAL loaded = found != nullptr ? LoadResource(from, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return ResourceWrite::notOpened;
    const DWORD size = SizeofResource(from, found);

    KernelHandle file(
        CreateFileW(fileName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isValid())
        return ResourceWrite::notOpened;
    DWORD written = 0;
    const bool whole = WriteFile(file.get(), bytes, size, &written, nullptr) && written == size;
    // Read before the handle is closed, because closing may replace the thread's last error.
    const DWORD error = whole ? 0 : GetLastError();
    file.reset();
    if (whole)
        return ResourceWrite::written;
    // A short write, say 100 of 4096 bytes, can leave the code at 0; ERROR_WRITE_FAULT then gives
    // the caller a reason.
    SetLastError(error != 0 ? error : ERROR_WRITE_FAULT);
    return ResourceWrite::notWritten;
}

} // namespace Corvane
