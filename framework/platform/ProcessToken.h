// What the token the calling thread acts with says about the run: its account, the owner it gives to the
// objects it makes, and whether it has administrative rights. The thread's impersonation token counts when
// it has one, else the process's token.
#pragma once

#include "framework/core/String.h"

namespace Corvane
{

// True when the token is elevated or its account is SYSTEM.
bool runsElevated();

// The token's account and the default owner of what it makes, as SID texts ("S-1-5-21-..."); empty when
// the system cannot tell.
String tokenUserSid();
String tokenOwnerSid();

// The token's account when it counts as the run's own for what an elevated run executes: the run is
// elevated and the account has no token without the Administrators (the token's elevation type says it has
// no linked token, or it is the full token of a split pair whose limited twin keeps the group enabled).
// Empty otherwise, and wherever the token's elevation type or its twin cannot be read: where the account's
// unelevated programs act as it too, what it may change is within their reach.
String elevatedOnlyAccountSid();

// The text form of a SID ("S-1-5-18"); empty for none.
String sidText(void* sid);

// Well-known accounts as SID texts.
inline constexpr wchar_t systemSid[] = L"S-1-5-18";
inline constexpr wchar_t administratorsSid[] = L"S-1-5-32-544";

} // namespace Corvane
