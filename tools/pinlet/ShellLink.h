// Shell links (".lnk" files) made through the Windows shell's link object. Failures raise
// ErrorMessageException with the failed step, its reason a ComException.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/core/String.h"
#include "framework/core/UserException.h"

namespace TrmTools
{

// "Windows Com+ Exception: %1", %1 the result code in hexadecimal and the system's text for it.
extern const char* const msgComException;
using ComException = Corvane::UserException<msgComException, Corvane::String>;

struct ShellLinkSpec
{
    std::wstring target;
    std::wstring workingFolder;
    std::optional<std::wstring> description;
    std::optional<std::wstring> arguments;
};

// Writes the link file linkName (an existing one is replaced).
void createShellLink(const std::wstring& linkName, const ShellLinkSpec& spec);

// The arguments as a link's argument text: each in double quotes, one blank between them; quotes and the
// backslashes before them are escaped so that the started program reads each argument back as given.
std::wstring quoteLinkArguments(const std::vector<std::wstring>& arguments);

} // namespace TrmTools
