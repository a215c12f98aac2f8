// An HTTP reply whose status is 300 or more while the stream checks it: the URL (without its password) and
// the status.
#pragma once

#include <cstdint>

#include "framework/core/ExceptionClone.h"
#include "framework/core/String.h"
#include "framework/platform/IOException.h"

namespace Corvane
{

class HttpStatusException : public IOException
{
public:
    HttpStatusException(const CodeLocation& location, const String& url, std::uint32_t status)
        : Exception(location), IOException(location), m_url(url), m_status(status)
    {
    }
    HttpStatusException(const HttpStatusException&) = default;
    CORVANE_EXCEPTION_COPIES(HttpStatusException)

    void message(ExceptionMsg& msg) const override;
    [[nodiscard]] const String& getUrl() const { return m_url; }
    [[nodiscard]] std::uint32_t getStatus() const { return m_status; }

private:
    String m_url;
    std::uint32_t m_status;
};

} // namespace Corvane
