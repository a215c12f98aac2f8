/*
 * Each setter writes straight into the shared WinHttpDefaults record, so a change reaches streams
 * constructed afterwards, while a stream that has already copied its settings keeps them.
 */
#include "framework/platform/WinHttpSetDefaults.h"

namespace Corvane
{

IHTTPStream& WinHttpSetDefaults::setUserAgent(const String& agent)
{
    defaults->userAgent = agent;
    return *this;
}

IHTTPStream& WinHttpSetDefaults::setProxy(const String& host, std::uint32_t port)
{
    defaults->useProxy = true;
    defaults->proxyHost = host;
    defaults->proxyPort = port;
    return *this;
}

IHTTPStream& WinHttpSetDefaults::useSystemProxy()
{
    // The host and port stay in the record; the flag alone decides.
    defaults->useProxy = false;
    return *this;
}

IHTTPStream& WinHttpSetDefaults::setTimeout(std::int32_t milliseconds)
{
    defaults->timeout = milliseconds;
    return *this;
}

void WinHttpSetDefaults::setCookies(bool on)
{
    defaults->cookies = on;
}

} // namespace Corvane
