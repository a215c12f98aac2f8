// Checks of the names and fields of a package that later become file names or lines of the package
// list: a field used as a file name must be one plain path component (no separators, drive marks, device
// names...); the identity must not forge lines.
#pragma once

#include "framework/core/ConstStringT.h"
#include "setup/packages/PackageID_t.h"
#include "setup/packages/PackageRecord_t.h"

namespace TrmSetup
{

// One plain file-name component: not empty; no control character, '\\' '/' ':' '*' '?' '"' '<' '>' '|',
// no ".."; no leading or trailing blank or dot; not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// also with an extension), in any case.
bool isPlainPathComponent(Corvane::ConstStringT<wchar_t> text);

// Text that would forge fields or lines of the package list: ',', CR or LF.
bool breaksListLine(Corvane::ConstStringT<wchar_t> text);

// Raises ErrorMessageException naming the package and the field when the identity or a field of the
// record is unsafe: name and version (and the names and versions of `implements`, which become package
// names) without ',' or control characters, names not empty and without parentheses (files take the
// identity's file-name form, so neither needs to be a plain component); download targets plain components;
// location and script names plain components when not empty; appname without ',', CR or LF.
void checkPackage(const PackageID_t& id, const PackageRecord_t& record);

// Raises as checkPackage does when the package's name holds a blank: a name alone is read as a reference up
// to its first blank, so no command could name the package by itself. For what the index command offers;
// names already installed or indexed elsewhere stay readable.
void checkNameStandsAlone(const PackageID_t& id);

} // namespace TrmSetup
