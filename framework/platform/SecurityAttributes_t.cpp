/*
 * Turns a descriptor text into security attributes that Windows calls accept, and frees the
 * descriptor with the object; the constructor tolerates a failed conversion, whereas a direct call
 * of createSecurityDesc raises it.
 */
#include "framework/platform/SecurityAttributes_t.h"

#include <windows.h>

#include <sddl.h>

#include "framework/core/ErrNoException.h"

namespace Corvane
{

PSECURITY_DESCRIPTOR SecurityAttributes_t::createSecurityDesc(const wchar_t* descriptorText)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorText, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        throw ErrNoException(CORVANE_LOC("Corvane::SecurityAttributes_t::createSecurityDesc"),
                             GetLastError());
    return descriptor;
}

SecurityAttributes_t::SecurityAttributes_t(const wchar_t* descriptorText)
    : attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE}
{
    try
    {
        attributes.lpSecurityDescriptor = createSecurityDesc(descriptorText);
    }
    catch (const ErrNoException&)
    {
        // Objects are then made with default security.
    }
}

SecurityAttributes_t::~SecurityAttributes_t()
{
    // The conversion function allocates the descriptor on the local heap, so LocalFree is its
    // counterpart. The pointer is null when the conversion failed.
    if (attributes.lpSecurityDescriptor != nullptr)
        LocalFree(attributes.lpSecurityDescriptor);
}

} // namespace Corvane
