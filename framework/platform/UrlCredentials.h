// Hides the credentials of URLs ("scheme://user:password@host/...") before a text goes into the log or an
// error message. Returns a new String; the given text is not changed.
#pragma once

#include "framework/core/ConstStringT.h"
#include "framework/core/String.h"

namespace Corvane
{

// Replaces the user-info part of every URL in the text with "***" ("http://***@host/"). A text without
// any user-info comes back as an unchanged copy.
String hideUrlCredentials(ConstStringT<wchar_t> text);
inline String hideUrlCredentials(const String& text)
{
    return hideUrlCredentials(text.getConstStr());
}

// True when the text holds a URL with a user-info part (a cheap test before the copy).
bool hasUrlCredentials(ConstStringT<wchar_t> text);

} // namespace Corvane
