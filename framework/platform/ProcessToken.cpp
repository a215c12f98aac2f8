/*
 * Reads the effective token of the calling thread and answers questions about it: the user and
 * default owner as SID text, and whether it runs elevated. The file keeps no state: each query
 * opens the token anew, so an answer follows the impersonation in force at that moment. The
 * variable-sized classes pass through one buffer helper, and a failed read ends as an empty string
 * or false, not as an exception.
 */
#include "framework/platform/ProcessToken.h"

#include <windows.h>

#include <sddl.h>

#include "framework/core/AutoArrayT.h"
#include "framework/platform/KernelHandle.h"

namespace Corvane
{

namespace
{

// The thread's impersonation token, else the process's (the effective token of Windows 8 and later).
KernelHandle effectiveToken()
{
    HANDLE token = nullptr;
    // TRUE has the access check made against the process, not the impersonated user, who may lack
    // the right to open the token.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return KernelHandle(token);
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return KernelHandle(token);
    return KernelHandle();
}

// The token information of one class; empty when it cannot be read.
AutoArrayT<unsigned char> tokenInformation(TOKEN_INFORMATION_CLASS kind)
{
    AutoArrayT<unsigned char> buffer;
    const KernelHandle token = effectiveToken();
    DWORD needed = 0;
    if (!token.isValid())
        return buffer;
    // Expected to fail: with no buffer the call only reports the size needed.
    GetTokenInformation(token.get(), kind, nullptr, 0, &needed);
    if (needed == 0)
        return buffer;
    // The structure's SID pointers lead into this same buffer, so callers must keep it alive until
    // they have converted the SID.
    buffer.resize(needed, 0);
    if (!GetTokenInformation(token.get(), kind, buffer.getData(), needed, &needed))
        buffer.clear();
    return buffer;
}

// True when the token holds the Administrators group enabled (not for denial only).
bool holdsAdministrators(HANDLE token)
{
    DWORD needed = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    AutoArrayT<unsigned char> buffer;
    buffer.resize(needed, 0);
    if (!GetTokenInformation(token, TokenGroups, buffer.getData(), needed, &needed))
        return false;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.getData());
    // Both bits are tested together: attributes 0x07 masked with 0x14 give 0x04 and match, while a
    // deny-only group with 0x10 gives 0x10 and does not.
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if ((groups->Groups[i].Attributes & (SE_GROUP_ENABLED | SE_GROUP_USE_FOR_DENY_ONLY)) ==
                SE_GROUP_ENABLED &&
            sidText(groups->Groups[i].Sid) == administratorsSid)
            return true;
    return false;
}

} // namespace

String sidText(void* sid)
{
    LPWSTR text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text))
        return String();
    // The system allocated the text with LocalAlloc, so it is copied first and then released with
    // LocalFree.
    String result(text);
    LocalFree(text);
    return result;
}

bool runsElevated()
{
    const KernelHandle token = effectiveToken();
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (token.isValid() &&
        GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated != 0)
        return true;
    return tokenUserSid() == systemSid;
}

String tokenUserSid()
{
    const AutoArrayT<unsigned char> user = tokenInformation(TokenUser);
    // A failed read leaves the buffer empty, so this check must precede the cast.
    if (user.getCount() < sizeof(TOKEN_USER))
        return String();
    return sidText(reinterpret_cast<const TOKEN_USER*>(user.getData())->User.Sid);
}

String elevatedOnlyAccountSid()
{
    if (!runsElevated())
        return String();
    const KernelHandle token = effectiveToken();
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    // What cannot be told is not trusted.
    if (!token.isValid() ||
        GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size) == FALSE)
        return String();
    // No linked token: the account has no programs without the Administrators.
    if (type == TokenElevationTypeDefault)
        return tokenUserSid();
    if (type != TokenElevationTypeFull)
        return String();
    // The query opens a new handle to the linked token, which the KernelHandle below has to own.
    TOKEN_LINKED_TOKEN linked{};
    if (GetTokenInformation(token.get(), TokenLinkedToken, &linked, sizeof linked, &size) == FALSE)
        return String();
    // The twin the account's unelevated programs run with.
    const KernelHandle twin(linked.LinkedToken);
    // An ordinary filtered twin carries the Administrators for denial only and ends here with an
    // empty result.
    if (!holdsAdministrators(twin.get()))
        return String();
    return tokenUserSid();
}

// The owner that new objects get by default; it can be a group such as the Administrators instead
// of the user.
String tokenOwnerSid()
{
    const AutoArrayT<unsigned char> owner = tokenInformation(TokenOwner);
    if (owner.getCount() < sizeof(TOKEN_OWNER))
        return String();
    return sidText(reinterpret_cast<const TOKEN_OWNER*>(owner.getData())->Owner);
}

} // namespace Corvane
