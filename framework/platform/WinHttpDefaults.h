// The settings every new HTTP stream of one scheme starts from. The file service owns one record for
// "http://" and one for "https://"; programs change them through the "http:" and "https:" names.
#pragma once

#include <cstdint>

#include "framework/core/String.h"

namespace Corvane
{

struct WinHttpDefaults
{
    bool useProxy = false;
    bool cookies = false;
    String proxyHost;
    std::uint32_t proxyPort = 0;
    String userAgent;
    std::int32_t timeout = -1;
};

} // namespace Corvane
