// What the file service hands out for the bare names "http:" and "https:": the setters change the scheme's
// defaults for every later stream; the request operations do nothing.
#pragma once

#include "framework/platform/IHTTPStream.h"
#include "framework/platform/WinHttpDefaults.h"

namespace Corvane
{

// Holds a pointer to the caller's record and no settings of its own, so objects made over one
// record change the same values. The record must outlive the object.
class WinHttpSetDefaults : public IHTTPStream
{
public:
    explicit WinHttpSetDefaults(WinHttpDefaults& record) : defaults(&record) {}

    std::size_t read(void*, std::size_t) override { return 0; }
    // A count of 0 means nothing was taken, so a caller that retries until all its bytes are
    // accepted would loop without end.
    std::size_t write(const void*, std::size_t) override { return 0; }
    std::size_t peek(void*, std::size_t) override { return 0; }
    bool canRead() override { return false; }
    bool canWrite() override { return false; }
    void flush() override {}
    bool dataReady() override { return false; }

    IHTTPStream& setUserAgent(const String& agent) override;
    IHTTPStream& setProxy(const String& host, std::uint32_t port) override;
    IHTTPStream& useSystemProxy() override;
    IHTTPStream& setMethod(ConstStringT<char>) override { return *this; }
    IHTTPStream& setHeader(ConstStringT<char>, ConstStringT<char>) override { return *this; }
    IHTTPStream& setTimeout(std::int32_t milliseconds) override;
    IHTTPStream& disconnect() override { return *this; }
    StringCore<char> getReplyHeaders() override { return StringCore<char>(); }
    // The same empty text that WinHttpStream gives for a header the reply lacks.
    ConstStringT<char> getHeader(ConstStringT<char>) override { return ConstStringT<char>(); }
    bool enumHeaders(IHeaderVisitor&) override { return false; }
    bool isOpened() override { return false; }
    IHTTPStream& noRedirect() override { return *this; }
    IHTTPStream& noStatusCheck() override { return *this; }
    IHTTPStream& startRequest() override { return *this; }
    // No request stands behind this object: 400 is a fixed value from the client error range, not
    // a server's answer.
    std::uint32_t getStatusCode() override { return 400; }
    void setCookies(bool on) override;
    bool isStarted() override { return false; }

private:
    WinHttpDefaults* defaults;
};

} // namespace Corvane
