// Who may change a folder besides SYSTEM and the Administrators: what an elevated run checks before it runs
// what an existing folder holds. Reads security descriptors; owns nothing.
#pragma once

#include "framework/core/ConstStringT.h"

namespace Corvane
{

// True when the descriptor lets an account other than SYSTEM, the Administrators, the system's installer
// service or the account named by trusted (a SID text) add, change or delete entries or change the rights:
// a descriptor without an access list, an owner outside them (an owner may change the rights), or an
// allowing entry for another account with such rights. Entries for the creator owner and group are left out:
// they give those rights to whoever makes an entry below, on that entry only.
bool othersMayChange(const void* descriptor, ConstStringT<wchar_t> trusted);

// The same for an existing folder, its descriptor read from the system; false when it cannot be read.
bool othersMayChangeFolder(ConstStringT<wchar_t> path, ConstStringT<wchar_t> trusted);

} // namespace Corvane
