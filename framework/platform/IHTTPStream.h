// A request to an HTTP or HTTPS server read as a sequential stream, with the controls of the request beside
// it. The file service hands one out for every "http://" and "https://" name (reach it with getIfc).
#pragma once

#include <cstdint>

#include "framework/core/ConstStringT.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/String.h"
#include "framework/core/StringCore.h"

namespace Corvane
{

class IHTTPStream : public ISeqFileHandle
{
public:
    // Called with each reply header; returning true stops the walk.
    class IHeaderVisitor
    {
    public:
        virtual bool onHeader(ConstStringT<char> name, ConstStringT<char> value) = 0;

    protected:
        ~IHeaderVisitor() = default;
    };

    virtual IHTTPStream& setUserAgent(const String& agent) = 0;
    virtual IHTTPStream& setProxy(const String& host, std::uint32_t port) = 0;
    virtual IHTTPStream& useSystemProxy() = 0;
    virtual IHTTPStream& setMethod(ConstStringT<char> method) = 0;
    // One entry per name (names compared without the case of A-Z): a second set replaces the value.
    virtual IHTTPStream& setHeader(ConstStringT<char> name, ConstStringT<char> value) = 0;
    // Milliseconds for each send and read; -1 for none.
    virtual IHTTPStream& setTimeout(std::int32_t milliseconds) = 0;
    virtual IHTTPStream& disconnect() = 0;
    // The status line and the header lines, each ending in CR LF.
    virtual StringCore<char> getReplyHeaders() = 0;
    // The value of a reply header, empty when absent; valid while the stream lives.
    virtual ConstStringT<char> getHeader(ConstStringT<char> name) = 0;
    // True when the visitor stopped the walk.
    virtual bool enumHeaders(IHeaderVisitor& visitor) = 0;
    virtual bool isOpened() = 0;
    virtual IHTTPStream& noRedirect() = 0;
    virtual IHTTPStream& noStatusCheck() = 0;
    virtual IHTTPStream& startRequest() = 0;
    virtual std::uint32_t getStatusCode() = 0;
    virtual void setCookies(bool on) = 0;
    virtual bool isStarted() = 0;
};

} // namespace Corvane
