/*
 * Asks the system about the opened entry instead of comparing path texts. volumeRootIdentity first
 * lets the system name the volume's root, then passes it to fileIdentity, so both results compare
 * directly; an empty path or a failed call gives an empty optional.
 */
#include "framework/platform/FileIdentity.h"

#include <windows.h>

#include "framework/core/AutoArrayT.h"
#include "framework/core/String.h"
#include "framework/platform/KernelHandle.h"
#include "framework/platform/SystemPath.h"

namespace Corvane
{

std::optional<FileIdentity> fileIdentity(ConstStringT<wchar_t> path)
{
    if (path.getLength() == 0)
        return std::nullopt;
    // No access asked and every sharing allowed: opens what others hold too; folders need backup semantics.
    const KernelHandle handle(CreateFileW(systemPath(path).cStr(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.isValid())
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info))
        return std::nullopt;
    // The index comes in two halves: high 1 and low 5 make 0x100000005.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> volumeRootIdentity(ConstStringT<wchar_t> path)
{
    if (path.getLength() == 0)
        return std::nullopt;
    const String name = systemPath(path);
    AutoArrayT<wchar_t> root;
    // The root can be longer than the name: "C:" becomes "C:\", which with its zero fills exactly
    // 2 + 2 places.
    root.resize(name.getLength() + 2, L'\0');
    if (!GetVolumePathNameW(name.cStr(), root.getData(), static_cast<DWORD>(root.getCount())))
        return std::nullopt;
    return fileIdentity(ConstStringT<wchar_t>(root.getData()));
}

} // namespace Corvane
