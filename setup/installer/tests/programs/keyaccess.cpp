// Test program: gives a key of the machine's registry the access list of a descriptor text, as an
// administrator can.  keyaccess <key under HKEY_LOCAL_MACHINE> <descriptor (SDDL)>
// Exit code 0, or the system's error.
#include <windows.h>

#include <sddl.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return ERROR_INVALID_PARAMETER;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(argv[2], SDDL_REVISION_1, &descriptor, nullptr))
        return static_cast<int>(GetLastError());
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, argv[1], 0, READ_CONTROL | WRITE_DAC, &key);
    if (result == ERROR_SUCCESS)
    {
        result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
        RegCloseKey(key);
    }
    LocalFree(descriptor);
    return static_cast<int>(result);
}
