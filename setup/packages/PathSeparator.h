// Joining a source location and a name: "/" after an HTTP or HTTPS location, "\" after anything else,
// appended whether or not the text already ends with a separator.
#pragma once

#include "framework/core/String.h"

namespace TrmSetup
{

// True when the text begins with "http://" or "https://" (lower case only).
bool isUrl(const Corvane::String& text);

// The text followed by the separator its kind of location takes.
Corvane::String appendPathSeparator(const Corvane::String& text);

} // namespace TrmSetup
