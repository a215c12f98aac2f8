// One HTTP or HTTPS request over WinInet, read as a stream: the file service makes one for every
// "http://" and "https://" name. The stream owns its three WinInet handles and, when a finite timeout is
// set, a watchdog thread that closes a request whose send or read takes longer.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/AutoArrayT.h"
#include "framework/core/Map.h"
#include "framework/core/StaticAlloc.h"
#include "framework/platform/IHTTPStream.h"
#include "framework/platform/InternetHandle.h"
#include "framework/platform/Thread.h"
#include "framework/platform/WinHttpDefaults.h"

namespace Corvane
{

// Header names: A-Z folded over the common length, a name that is a prefix of another first.
struct HttpHeaderOrder
{
    static int compare(const StringCore<char>& a, const StringCore<char>& b);
    bool operator()(const StringCore<char>& a, const StringCore<char>& b) const { return compare(a, b) < 0; }
};

class WinHttpStream : public IHTTPStream
{
public:
    // Redirects followed for one request; one more fails with the redirect's status.
    static constexpr std::uint32_t maxRedirects = 10;

    WinHttpStream(const String& url, const WinHttpDefaults& defaults);
    WinHttpStream(const WinHttpStream&) = delete;
    WinHttpStream& operator=(const WinHttpStream&) = delete;
    // Sends a written body that was never sent (unless an exception unwinds), stops the watchdog and closes
    // the handles.
    ~WinHttpStream() noexcept(false) override;

    std::size_t read(void* buffer, std::size_t size) override;
    std::size_t write(const void* buffer, std::size_t size) override;
    std::size_t peek(void* buffer, std::size_t size) override;
    bool canRead() override;
    bool canWrite() override;
    void flush() override {}
    bool dataReady() override { return false; }

    IHTTPStream& setUserAgent(const String& agent) override;
    IHTTPStream& setProxy(const String& host, std::uint32_t port) override;
    IHTTPStream& useSystemProxy() override;
    IHTTPStream& setMethod(ConstStringT<char> method) override;
    IHTTPStream& setHeader(ConstStringT<char> name, ConstStringT<char> value) override;
    IHTTPStream& setTimeout(std::int32_t milliseconds) override;
    IHTTPStream& disconnect() override;
    StringCore<char> getReplyHeaders() override;
    ConstStringT<char> getHeader(ConstStringT<char> name) override;
    bool enumHeaders(IHeaderVisitor& visitor) override;
    bool isOpened() override { return state != RequestStage::notSent; }
    IHTTPStream& noRedirect() override;
    IHTTPStream& noStatusCheck() override;
    IHTTPStream& startRequest() override;
    std::uint32_t getStatusCode() override;
    void setCookies(bool on) override { cookies = on; }
    bool isStarted() override { return state != RequestStage::notSent; }

    // The URL as messages show it: the password of its identification field left out.
    [[nodiscard]] const String& getShownUrl() const { return shownUrl; }

private:
    using HeaderMap = Map<StringCore<char>, StringCore<char>, HttpHeaderOrder>;
    struct RequestUrl;

    // How far the request has come (the values are the stream's states 0, 1 and 2).
    enum class RequestStage : std::int32_t
    {
        notSent = 0,     // every setter applies; write collects the body
        sent = 1,        // handles open, the request and its body gone out
        statusTested = 2 // the reply's status tested (or the test off): reads work on the reply
    };

    void sendRequest(RequestStage target);
    // Sends the request and follows the server's redirects, at most maxRedirects of them; then readLength.
    void initRequest();
    // One request to target, in its steps: URL, session, connection, request, headers, send.
    void openAndSend(const String& target);
    [[nodiscard]] RequestUrl parseUrl(const String& target) const;
    // Closes the handles of an earlier request and opens the WinInet session.
    void openSession();
    void openConnection(const RequestUrl& url);
    void openRequest(const RequestUrl& url);
    void addHeaders();
    // Sends the request with the body, as a blocking call.
    void send();
    // The body length the reply announces (Content-Length); a value that is not a byte count raises.
    void readLength();
    std::uint32_t queryStatus();
    // A reply header (HTTP_QUERY_*) as text; false when the reply has none.
    bool queryHeaderText(std::uint32_t infoLevel, String& value);
    std::size_t readInternal(void* buffer, std::size_t size);
    StringCore<char> queryRawHeaders(std::uint32_t infoLevel);
    void applyTimeouts(void* handle);
    void startWatchdog();
    void stopWatchdog();
    void watchdogLoop();
    static void runWatchdog(WinHttpStream* self);
    // A blocking WinInet call: counted in activeCalls, the watchdog woken before and after.
    void enterBlocking();
    void leaveBlocking();

    InternetHandle internet;
    InternetHandle connection;
    // The watchdog and disconnect take it from another thread (closed once, by whoever takes it).
    InternetHandle request;
    String url;
    String shownUrl;
    StringCore<char> method;
    bool useProxy;
    bool cookies;
    String proxyHost;
    std::uint32_t proxyPort;
    String userAgent;
    // Read by the watchdog on each pass.
    std::atomic<std::int32_t> timeout;
    HeaderMap headers;
    RequestStage state = RequestStage::notSent;
    bool redirectOff = false;
    bool statusCheckOff = false;
    bool replyHeadersLoaded = false;
    Thread watchdog;
    std::atomic<bool> watchdogStop{false};
    // Blocking WinInet calls in progress.
    std::atomic<std::int32_t> activeCalls{0};
    // With a finite timeout: fewer bytes than this waiting are taken alone; more, and a read asks for up to
    // readLimit (what the rate of the last read brings in a quarter of the time-out).
    static constexpr std::uint32_t fewBytes = 8192;
    std::uint32_t readLimit = fewBytes;
    AutoArrayT<unsigned char, StaticAlloc<256>> peekBuffer;
    AutoArrayT<unsigned char> body;
    // Body bytes the reply announced (Content-Length) and those that arrived; a short body is an error.
    std::uint64_t expectedLength = 0;
    std::uint64_t receivedLength = 0;
    bool lengthKnown = false;
    int uncaughtAtCreation;
};

} // namespace Corvane
