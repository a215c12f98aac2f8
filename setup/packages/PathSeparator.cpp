/*
 * Chooses the separator by prefix alone, so an empty text gets a backslash.
 */
#include "setup/packages/PathSeparator.h"

#include <cwchar>

using namespace Corvane;

namespace TrmSetup
{

namespace
{

bool startsWith(const String& text, const wchar_t* prefix)
{
    // The length test runs first, so wmemcmp does not read past a text shorter than the prefix.
    const std::size_t n = std::wcslen(prefix);
    return text.getLength() >= n && std::wmemcmp(text.getData(), prefix, n) == 0;
}

} // namespace

bool isUrl(const String& text)
{
    return startsWith(text, L"http://") || startsWith(text, L"https://");
}

String appendPathSeparator(const String& text)
{
    return String(text + (isUrl(text) ? L'/' : L'\\'));
}

} // namespace TrmSetup
