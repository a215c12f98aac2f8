/*
 * Turns a lazily sent HTTP request into a byte stream. Setters and write only gather settings and
 * a body; the first call that needs the reply, startRequest, or the destruction of an unsent body
 * drives sendRequest, which moves the stage forward and never back. initRequest runs openAndSend
 * once per hop of a redirect chain, then readLength notes how much body to expect. Reads go
 * through readInternal, with peekBuffer holding bytes peeked but not yet consumed. Sends and reads
 * are bracketed by enterBlocking and leaveBlocking, so the watchdog thread can close the request
 * handle when one outlasts the timeout.
 */
#include "framework/platform/WinHttpStream.h"

#include <windows.h>
#include <wininet.h>

#include <cstring>
#include <exception>

#include "framework/core/AsciiCase.h"
#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/MessageImpl.h"
#include "framework/core/NumberConversion.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextFormatBuffer.h"
#include "framework/core/TextParser.h"
#include "framework/platform/FileMsgException.h"
#include "framework/platform/FileOpenError.h"
#include "framework/platform/HttpStatusException.h"
#include "framework/platform/UrlCredentials.h"

namespace Corvane
{

namespace
{

// Where every step of a request's set-up raises.
const char* const initSite = "Corvane::WinHttpStream::initRequest";

// Bytes widened one by one (header names and values, the method).
void appendWidened(AutoArrayT<wchar_t>& out, ConstStringT<char> text)
{
    // The step through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9, where a
    // signed char would widen to 0xFFE9.
    for (std::size_t i = 0; i < text.getLength(); ++i)
        out.add(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
}

String widened(ConstStringT<char> text)
{
    AutoArrayT<wchar_t> out;
    appendWidened(out, text);
    return String(out.getData(), out.getCount());
}

// Null for an empty text, as WinInet takes absent user names and passwords.
const wchar_t* orNull(const String& text)
{
    return text.isEmpty() ? nullptr : text.cStr();
}

// A path with its "." and ".." segments resolved (as a relative reference is, RFC 3986 5.2.4); a query or
// fragment stays as it is.
String removeDotSegments(ConstStringT<wchar_t> path)
{
    // Only the part before the first '?' or '#' is walked, so dots in a query such as "?f=../x"
    // are left alone. The walk takes the first character for a '/'; resolveUrl passes only paths
    // that begin with one.
    std::size_t end = 0;
    while (end < path.getLength() && path[end] != L'?' && path[end] != L'#')
        ++end;
    AutoArrayT<wchar_t> out;
    std::size_t i = 0;
    while (i < end)
    {
        std::size_t next = i + 1;
        while (next < end && path[next] != L'/')
            ++next;
        // The segment is path[i + 1 .. next), after the '/' at i.
        const std::size_t length = next - i - 1;
        const wchar_t* segment = path.getData() + i + 1;
        const bool last = next == end;
        if (length == 1 && segment[0] == L'.')
        {
            // A final "." names the folder itself, so its slash is kept: "/a/." becomes "/a/".
            if (last)
                out.add(L'/');
        }
        else if (length == 2 && segment[0] == L'.' && segment[1] == L'.')
        {
            // Drops the last segment written and then its slash: for "/a/b/../c", out goes from
            // "/a/b" to "/a", and "/c" follows to give "/a/c". With out already empty there is
            // nothing to drop, so ".." cannot climb above the root.
            while (!out.isEmpty() && out[out.getCount() - 1] != L'/')
                out.erase(out.getCount() - 1, 1);
            if (!out.isEmpty())
                out.erase(out.getCount() - 1, 1);
            if (last)
                out.add(L'/');
        }
        else
        {
            out.append(path.getData() + i, next - i);
        }
        i = next;
    }
    out.append(path.getData() + end, path.getLength() - end);
    const ConstStringT<wchar_t> text(out.getData(), out.getCount());
    // An empty path still needs its slash in a request line: "" gives "/" and "?q" gives "/?q".
    if (out.isEmpty() || out[0] != L'/')
        return String(ConstStringT<wchar_t>(L"/") + text);
    return String(text);
}

// The URL a redirect's Location names, taken relative to base (an absolute URL stands for itself).
String resolveUrl(const String& base, const String& location)
{
    const wchar_t* text = location.getData();
    const std::size_t length = location.getLength();
    for (std::size_t i = 0; i + 2 < length && text[i] != L'/'; ++i)
        if (text[i] == L':' && text[i + 1] == L'/' && text[i + 2] == L'/')
            return location;
    const wchar_t* b = base.getData();
    const std::size_t baseLength = base.getLength();
    std::size_t scheme = 0; // the ':' before "//"
    // The base has already passed parseUrl, so it holds a "://" for this loop to find.
    while (scheme + 2 < baseLength && !(b[scheme] == L':' && b[scheme + 1] == L'/' && b[scheme + 2] == L'/'))
        ++scheme;
    if (length >= 2 && text[0] == L'/' && text[1] == L'/')
        return String(ConstStringT<wchar_t>(b, scheme + 1) + location);
    std::size_t pathStart = scheme + 3;
    while (pathStart < baseLength && b[pathStart] != L'/')
        ++pathStart;
    const ConstStringT<wchar_t> origin(b, pathStart);
    if (length >= 1 && text[0] == L'/')
        return String(origin + removeDotSegments(location.getConstStr()));
    // Relative to the base's folder: its path up to the last '/' before a query.
    std::size_t folderEnd = pathStart;
    for (std::size_t i = pathStart; i < baseLength && b[i] != L'?' && b[i] != L'#'; ++i)
        if (b[i] == L'/')
            folderEnd = i + 1;
    const String folder =
        folderEnd == pathStart ? String(L"/") : String(b + pathStart, folderEnd - pathStart);
    return String(origin + removeDotSegments(String(folder + location).getConstStr()));
}

// Lets a lambda serve as a header visitor. The callable is held by value, and its result decides
// whether enumHeaders stops.
template <class Fn> class HeaderVisitorFn final : public IHTTPStream::IHeaderVisitor
{
public:
    explicit HeaderVisitorFn(Fn f) : fn(f) {}
    bool onHeader(ConstStringT<char> name, ConstStringT<char> value) override { return fn(name, value); }

private:
    Fn fn;
};

} // namespace

int HttpHeaderOrder::compare(const StringCore<char>& a, const StringCore<char>& b)
{
    return compareAsciiNoCase(a.getConstStr(), b.getConstStr());
}

// Copies the defaults, so later changes to the record do not reach this stream. The watchdog
// starts in the body, when every member its thread reads has been constructed.
WinHttpStream::WinHttpStream(const String& name, const WinHttpDefaults& defaults)
    : url(name), shownUrl(hideUrlCredentials(name)), method("GET", 3), useProxy(defaults.useProxy),
      cookies(defaults.cookies), proxyHost(defaults.proxyHost), proxyPort(defaults.proxyPort),
      userAgent(defaults.userAgent), timeout(defaults.timeout), uncaughtAtCreation(std::uncaught_exceptions())
{
    if (timeout.load() != -1)
        startWatchdog();
}

WinHttpStream::~WinHttpStream() noexcept(false)
{
    // The count is compared with the one at creation, not with zero, so a stream made and
    // destroyed by clean-up code during an unwinding still counts as ending normally. When it is
    // higher, this destructor runs because of an exception, and a second one leaving it would end
    // the program.
    const bool unwinding = std::uncaught_exceptions() > uncaughtAtCreation;
    std::exception_ptr failure;
    if (!body.isEmpty() && !unwinding)
    {
        try
        {
            sendRequest(RequestStage::statusTested);
        }
        catch (...)
        {
            // The failure is held back so that the watchdog is joined and the handles are closed
            // before it leaves the destructor.
            failure = std::current_exception();
        }
    }
    try
    {
        // The thread must be gone before the handles and members it uses are.
        stopWatchdog();
    }
    catch (...)
    {
        if (!failure && !unwinding)
            failure = std::current_exception();
    }
    request.reset();
    connection.reset();
    internet.reset();
    if (failure)
        std::rethrow_exception(failure);
}

std::size_t WinHttpStream::read(void* buffer, std::size_t size)
{
    // The first read sends the request and may raise its errors. Peeked bytes are served before
    // new ones, and the two are not joined: with 3 bytes buffered, a read of 10 returns 3 and the
    // next one goes to WinInet. A short count is therefore not the end of the body.
    sendRequest(RequestStage::statusTested);
    const std::size_t buffered = peekBuffer.getCount();
    if (buffered == 0)
        return readInternal(buffer, size);
    const std::size_t n = size < buffered ? size : buffered;
    std::memcpy(buffer, peekBuffer.getData(), n);
    peekBuffer.erase(0, n);
    return n;
}

std::size_t WinHttpStream::write(const void* buffer, std::size_t size)
{
    // Bytes only collect here; they go out as one block in send. A body turns a GET into a POST,
    // while another method, such as PUT, stays as set.
    body.append(static_cast<const unsigned char*>(buffer), size);
    if (equalsAsciiNoCase(method.getConstStr(), "GET"))
        method = StringCore<char>("POST", 4);
    return size;
}

std::size_t WinHttpStream::peek(void* buffer, std::size_t size)
{
    sendRequest(RequestStage::statusTested);
    std::size_t buffered = peekBuffer.getCount();
    if (buffered < size)
    {
        const std::size_t need = size - buffered;
        // Room for the missing bytes is made first and the unused part cut off afterwards. With 2
        // bytes buffered and 10 wanted, need is 8; if 5 arrive, 3 are cut and 7 are returned. Only
        // one read is made, so fewer bytes than wanted may come back before the body ends.
        peekBuffer.resize(buffered + need, 0); // beyond the 256 inline bytes: AllocatorLimitException
        std::size_t got = 0;
        try
        {
            got = readInternal(peekBuffer.getData() + buffered, need);
        }
        catch (...)
        {
            // Takes the added room away again, so that its zero bytes are not served later as part
            // of the body.
            peekBuffer.trunc(need);
            throw;
        }
        peekBuffer.trunc(need - got);
        buffered += got;
    }
    const std::size_t n = size < buffered ? size : buffered;
    std::memcpy(buffer, peekBuffer.getData(), n);
    return n;
}

bool WinHttpStream::canRead()
{
    // May send the request and wait for the server. The byte it fetches stays in peekBuffer for
    // the next read.
    unsigned char one;
    return peek(&one, 1) == 1;
}

bool WinHttpStream::canWrite()
{
    if (!request.isValid())
        return true;
    return !equalsAsciiNoCase(method.getConstStr(), "GET") &&
           !equalsAsciiNoCase(method.getConstStr(), "HEAD");
}

IHTTPStream& WinHttpStream::setUserAgent(const String& agent)
{
    userAgent = agent;
    return *this;
}

IHTTPStream& WinHttpStream::setProxy(const String& host, std::uint32_t port)
{
    // With this flag set, an empty host makes openSession connect directly, bypassing the system's
    // proxy settings. The values are used when the session is opened.
    useProxy = true;
    proxyHost = host;
    proxyPort = port;
    return *this;
}

IHTTPStream& WinHttpStream::useSystemProxy()
{
    useProxy = false;
    return *this;
}

IHTTPStream& WinHttpStream::setMethod(ConstStringT<char> text)
{
    method = StringCore<char>(text.getData(), text.getLength());
    return *this;
}

IHTTPStream& WinHttpStream::setHeader(ConstStringT<char> name, ConstStringT<char> value)
{
    // HttpHeaderOrder ignores ASCII case, so "accept" and "Accept" name the same entry. The map
    // serves the request until it is sent; getHeader then refills it from the reply.
    headers.replace(StringCore<char>(name.getData(), name.getLength()),
                    StringCore<char>(value.getData(), value.getLength()));
    return *this;
}

IHTTPStream& WinHttpStream::setTimeout(std::int32_t milliseconds)
{
    // Stored before the wake-up, so that the watchdog, woken in the middle of a wait, starts a new
    // deadline from the new value.
    timeout.store(milliseconds);
    if (milliseconds == -1)
    {
        stopWatchdog();
    }
    else
    {
        if (!watchdog.isRunning())
            startWatchdog();
        else
            watchdog.wakeUp(0);
        // WinInet's own limits too: closing the request from the watchdog does not end every blocked call.
        applyTimeouts(internet.get());
        applyTimeouts(request.get());
    }
    return *this;
}

IHTTPStream& WinHttpStream::disconnect()
{
    // The stage is left as it is, so a request that has gone out is not sent again by a later
    // read.
    request.reset();
    return *this;
}

StringCore<char> WinHttpStream::getReplyHeaders()
{
    sendRequest(RequestStage::statusTested);
    // This form separates the headers with line breaks, as one readable text; enumHeaders asks for
    // the form separated by null characters, which is simpler to split.
    return queryRawHeaders(HTTP_QUERY_RAW_HEADERS_CRLF);
}

ConstStringT<char> WinHttpStream::getHeader(ConstStringT<char> name)
{
    sendRequest(RequestStage::statusTested);
    if (!replyHeadersLoaded)
    {
        // The request's own headers have gone out by now and would otherwise be found as if the
        // server had sent them.
        headers.clear();
        auto store = [this](ConstStringT<char> key, ConstStringT<char> value)
        {
            // A header the reply repeats, such as Set-Cookie, keeps a single value here;
            // enumHeaders reports each occurrence.
            headers.replace(StringCore<char>(key.getData(), key.getLength()),
                            StringCore<char>(value.getData(), value.getLength()));
            // False keeps the enumeration going, so that the whole reply is loaded.
            return false;
        };
        HeaderVisitorFn<decltype(store)> visitor(store);
        enumHeaders(visitor);
        replyHeadersLoaded = true;
    }
    if (const HeaderMap::Pair* found = headers.find(StringCore<char>(name.getData(), name.getLength())))
        return found->value.getConstStr();
    return ConstStringT<char>();
}

bool WinHttpStream::enumHeaders(IHeaderVisitor& visitor)
{
    sendRequest(RequestStage::statusTested);
    const StringCore<char> raw = queryRawHeaders(HTTP_QUERY_RAW_HEADERS);
    TextParser<char, SmallAlloc<256>> parser;
    const char* text = raw.getData();
    const std::size_t length = raw.getLength();
    std::size_t start = 0;
    while (start < length)
    {
        std::size_t end = start;
        while (end < length && text[end] != '\0')
            ++end;
        // Empty pieces and those that do not fit the pattern are passed over, among them the
        // status line, which has no colon. The result is true only when the visitor stopped the
        // walk.
        if (end > start &&
            parser(ConstStringT<char>("%1 : %2"), ConstStringT<char>(text + start, end - start)) &&
            visitor.onHeader(parser[1].text(), parser[2].text()))
            return true;
        start = end + 1;
    }
    return false;
}

IHTTPStream& WinHttpStream::noRedirect()
{
    // A 302 then counts as the final reply, and sendRequest raises it as an error unless
    // noStatusCheck is set too.
    redirectOff = true;
    return *this;
}

IHTTPStream& WinHttpStream::noStatusCheck()
{
    statusCheckOff = true;
    return *this;
}

IHTTPStream& WinHttpStream::startRequest()
{
    // Methods other than GET and HEAD stop once sent. A POST answered with 500 returns normally
    // from here, and the exception comes from the first read or getStatusCode.
    const bool reads =
        equalsAsciiNoCase(method.getConstStr(), "GET") || equalsAsciiNoCase(method.getConstStr(), "HEAD");
    sendRequest(reads ? RequestStage::statusTested : RequestStage::sent);
    return *this;
}

std::uint32_t WinHttpStream::getStatusCode()
{
    // Unless the test is off, a status of 300 or above raises on the first call that reaches the
    // test; a later call returns the number.
    sendRequest(RequestStage::statusTested);
    return queryStatus();
}

// Asks WinInet without going through sendRequest. initRequest needs the status while the stage is
// still notSent, where getStatusCode would start the request over again.
std::uint32_t WinHttpStream::queryStatus()
{
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr))
    {
        static const char* const site = "Corvane::WinHttpStream::getStatusCode";
        throw FileMsgException(CORVANE_LOC(site), GetLastError(), shownUrl,
                               String(L"Unable to retrieve status code. HttpQueryInfo has failed"));
    }
    return status;
}

bool WinHttpStream::queryHeaderText(std::uint32_t infoLevel, String& value)
{
    AutoArrayT<wchar_t> buffer;
    DWORD size = 512 * sizeof(wchar_t);
    for (;;)
    {
        // WinInet counts these lengths in bytes: 1024 bytes give 512 characters, plus one spare.
        // On success length leaves out the terminator; on a buffer too small it holds the size
        // needed.
        buffer.resize(size / sizeof(wchar_t) + 1, 0);
        DWORD length = size;
        if (HttpQueryInfoW(request.get(), infoLevel, buffer.getData(), &length, nullptr))
        {
            value = String(buffer.getData(), length / sizeof(wchar_t));
            return true;
        }
        // A needed size that is no larger than the one just tried would repeat the same call for
        // ever, so it ends the search too. The caller's value is untouched when false is returned.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length <= size)
            return false;
        size = length;
    }
}

void WinHttpStream::sendRequest(RequestStage target)
{
    while (state < target)
    {
        if (state == RequestStage::notSent)
        {
            // If this throws, the stage stays at notSent and a later call tries the whole request
            // again.
            initRequest();
            state = RequestStage::sent;
        }
        if (state == RequestStage::sent && state < target)
        {
            if (!statusCheckOff)
            {
                // The stage is raised before the status is fetched because getStatusCode calls
                // back into sendRequest, which would otherwise recurse without end. It stays
                // raised when the test throws, so the body of an error reply can still be read
                // afterwards.
                state = RequestStage::statusTested;
                const std::uint32_t status = getStatusCode();
                if (status >= 300)
                {
                    static const char* const site = "Corvane::WinHttpStream::sendRequest";
                    throw HttpStatusException(CORVANE_LOC(site), shownUrl, status);
                }
            }
            state = RequestStage::statusTested;
        }
    }
}

// The parts of a request's URL.
struct WinHttpStream::RequestUrl
{
    String scheme;
    String host;
    std::uint32_t port = 0;
    String user;
    String password;
    String path;
};

WinHttpStream::RequestUrl WinHttpStream::parseUrl(const String& target) const
{
    // Errors raised here show the stream's own URL, even when target is the location of a
    // redirect.
    TextParser<wchar_t, SmallAlloc<256>> parser;
    if (!parser(ConstStringT<wchar_t>(L"%1://%[*-_.a-zA-Z0-9:@]2%%[/]*3"), target.getConstStr()))
        throw FileOpenError(CORVANE_LOC(initSite), ERROR_FILE_NOT_FOUND, shownUrl);
    RequestUrl url;
    url.scheme = String(parser[1].text());
    const String authority(parser[2].text());
    url.path = String(parser[3].text());

    // The host part follows the last '@'; everything before it (with that '@') identifies the user.
    std::size_t hostStart = 0;
    // For the authority "user:pw@host:8080" hostStart becomes 8, which splits it into "user:pw@"
    // and "host:8080".
    for (std::size_t i = 0; i < authority.getLength(); ++i)
        if (authority[i] == L'@')
            hostStart = i + 1;
    const String identification(authority.getData(), hostStart);
    const ConstStringT<wchar_t> hostPart(authority.getData() + hostStart, authority.getLength() - hostStart);

    // An explicit port wins; without one, the scheme supplies it, 80 for http and 443 for https.
    if (parser(ConstStringT<wchar_t>(L"%1:%u2"), hostPart))
    {
        url.host = String(parser[1].text());
        url.port = parser.getUnsigned(parser[2]);
    }
    else
    {
        url.host = String(hostPart);
        if (url.scheme == ConstStringT<wchar_t>(L"http"))
            url.port = INTERNET_DEFAULT_HTTP_PORT;
        else if (url.scheme == ConstStringT<wchar_t>(L"https"))
            url.port = INTERNET_DEFAULT_HTTPS_PORT;
        else
            throw FileOpenError(CORVANE_LOC(initSite), ERROR_NOT_FOUND, shownUrl);
    }

    if (!identification.isEmpty())
    {
        // The colon is required: "user:pw@" is split into its two parts, while "user@" is refused.
        if (!parser(ConstStringT<wchar_t>(L"%1:%2@"), identification))
            throw FileMsgException(CORVANE_LOC(initSite), 0, shownUrl,
                                   String(L"Invalid identification field in the url"));
        url.user = String(parser[1].text());
        url.password = String(parser[2].text());
    }
    return url;
}

void WinHttpStream::openSession()
{
    // The handles of an earlier request go first, the request first: closing a session closes what was
    // opened on it, so a later close of those would be a second one.
    request.reset();
    connection.reset();
    internet.reset();

    // Without a proxy of its own the stream uses the system's configured settings. With useProxy
    // set, a host "proxy" and port 8080 become the text "proxy:8080".
    DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
    String proxy;
    if (useProxy)
    {
        if (proxyHost.isEmpty())
        {
            access = INTERNET_OPEN_TYPE_DIRECT;
        }
        else
        {
            access = INTERNET_OPEN_TYPE_PROXY;
            TextFormatBuffer<wchar_t, SmallAlloc<256>> format;
            format.setPattern(L"%1:%2");
            format.setArg(proxyHost);
            format.setArgUnsigned(proxyPort);
            proxy = String(format.render());
        }
    }
    internet.reset(InternetOpenW(userAgent.cStr(), access,
                                 access == INTERNET_OPEN_TYPE_PROXY ? proxy.cStr() : L"", nullptr, 0));
    if (!internet.isValid())
        throw FileMsgException(CORVANE_LOC(initSite), GetLastError(), shownUrl,
                               String(L"Cannot initialize WinInet"));
    if (timeout.load() != -1)
        applyTimeouts(internet.get());
}

void WinHttpStream::openConnection(const RequestUrl& url)
{
    // For HTTP this only prepares a handle. The wait for the server comes in send, where the
    // watchdog covers it.
    connection.reset(InternetConnectW(internet.get(), url.host.cStr(), static_cast<INTERNET_PORT>(url.port),
                                      orNull(url.user), orNull(url.password), INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.isValid())
        throw FileMsgException(CORVANE_LOC(initSite), GetLastError(), shownUrl,
                               String(L"Cannot connect remote site"));
}

void WinHttpStream::openRequest(const RequestUrl& url)
{
    // Never from or into WinInet's cache: a stale index is a wrong answer.
    // Redirects are followed by initRequest, which counts them.
    DWORD flags = INTERNET_FLAG_NO_UI | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_RELOAD |
                  INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT;
    // With this flag WinInet neither adds stored cookies to the request nor stores those the reply
    // sets.
    if (!cookies)
        flags |= INTERNET_FLAG_NO_COOKIES;
    if (url.scheme == ConstStringT<wchar_t>(L"https"))
        flags |= INTERNET_FLAG_SECURE;

    const String verb = widened(method.getConstStr());
    void* const opened =
        HttpOpenRequestW(connection.get(), verb.cStr(), url.path.cStr(), nullptr, nullptr, nullptr, flags, 0);
    if (opened == nullptr)
        throw FileMsgException(CORVANE_LOC(initSite), GetLastError(), shownUrl,
                               String(L"Cannot connect remote site"));
    request.reset(opened);
    if (timeout.load() != -1)
        applyTimeouts(opened);
}

void WinHttpStream::addHeaders()
{
    if (headers.getCount() == 0)
        return;
    AutoArrayT<wchar_t> block;
    HeaderMap::Iterator it = headers.getFwIter();
    while (it.hasItems())
    {
        // Each entry becomes one line, such as "Accept: text/html" with its line end. The flags
        // below let an entry replace a header of the same name already on the request, or add it
        // when there is none.
        const HeaderMap::Pair& entry = it.getNext();
        appendWidened(block, entry.key.getConstStr());
        block.append(L": ", 2);
        appendWidened(block, entry.value.getConstStr());
        block.append(L"\r\n", 2);
    }
    if (!HttpAddRequestHeadersW(request.get(), block.getData(), static_cast<DWORD>(block.getCount()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
        throw FileMsgException(CORVANE_LOC(initSite), GetLastError(), shownUrl, String(L"AddRequest failed"));
}

void WinHttpStream::send()
{
    enterBlocking();
    BOOL sent = FALSE;
    DWORD error = 0;
    try
    {
        sent = HttpSendRequestW(request.get(), nullptr, 0, body.isEmpty() ? nullptr : body.getData(),
                                static_cast<DWORD>(body.getCount()));
        // Taken before leaveBlocking, whose wake-up may make system calls that overwrite the
        // thread's last error.
        if (!sent)
            error = GetLastError();
    }
    catch (...)
    {
        // The count must fall on this path too, or the watchdog would go on timing a call that has
        // ended and close the request.
        leaveBlocking();
        throw;
    }
    leaveBlocking();
    if (!sent)
        throw FileMsgException(CORVANE_LOC(initSite), error, shownUrl, String(L"SendRequest failed"));
}

void WinHttpStream::openAndSend(const String& target)
{
    // Parsing comes first, so a bad URL raises before the earlier handles are closed. Each later
    // step needs the handle made by the one before it.
    const RequestUrl url = parseUrl(target);
    openSession();
    openConnection(url);
    openRequest(url);
    addHeaders();
    send();
}

void WinHttpStream::readLength()
{
    receivedLength = 0;
    lengthKnown = false;
    String text;
    // The reply to a HEAD announces a length but carries no body, so checking against it would
    // report a cut-off reply. Without a known length, readInternal accepts the end of the body
    // wherever it comes.
    if (equalsAsciiNoCase(method.getConstStr(), "HEAD") || !queryHeaderText(HTTP_QUERY_CONTENT_LENGTH, text))
        return;
    // Blanks around the value are allowed; anything but a byte count that fits 64 bits is refused.
    const wchar_t* first = text.getData();
    const wchar_t* last = first + text.getLength();
    while (first != last && (*first == L' ' || *first == L'\t'))
        ++first;
    while (last != first && (last[-1] == L' ' || last[-1] == L'\t'))
        --last;
    std::uint64_t value = 0;
    if (!_intr::decimalToUnsigned64(ConstStringT<wchar_t>(first, static_cast<std::size_t>(last - first)),
                                    value))
    {
        // The message quotes at most 40 characters of the server's text.
        const std::size_t shown = text.getLength() > 40 ? 40 : text.getLength();
        throw FileMsgException(CORVANE_LOC(initSite), ERROR_HTTP_INVALID_SERVER_RESPONSE, shownUrl,
                               String(L"Content-Length \"" + ConstStringT<wchar_t>(text.getData(), shown) +
                                      (shown < text.getLength() ? L"...\"" : L"\"") +
                                      L" of the reply is not a number of bytes"));
    }
    expectedLength = value;
    lengthKnown = true;
}

void WinHttpStream::initRequest()
{
    // Redirects change this copy; url keeps the name the stream was opened with.
    String target = url;
    for (std::uint32_t redirects = 0;; ++redirects)
    {
        openAndSend(target);
        if (redirectOff)
            break;
        const std::uint32_t status = queryStatus();
        String location;
        // Other 3xx replies, such as 300 and 304, are not followed and count as final, as does a
        // redirect without a Location.
        if ((status < 301 || status > 303) && status != 307 && status != 308)
            break;
        if (!queryHeaderText(HTTP_QUERY_LOCATION, location) || location.isEmpty())
            break;
        // Relative to the latest hop, not to the first URL. The location had to be read before
        // this point, as the next openAndSend closes the request that holds it.
        const String next = resolveUrl(target, location);
        // The counter starts at 0 for the first request, so at 10 ten redirects have been followed
        // and eleven requests sent; this reply asks for a twelfth.
        if (redirects == maxRedirects)
            throw HttpStatusException(CORVANE_LOC(initSite), shownUrl, status) << ErrorMessageException(
                CORVANE_LOC(initSite),
                String(L"Stopped after 10 redirects; the next one was to: " + hideUrlCredentials(next)));
        // As WinInet's own redirects: never from HTTPS down to plain HTTP.
        if (startsWithAsciiNoCase(target.getConstStr(), L"https:") &&
            !startsWithAsciiNoCase(next.getConstStr(), L"https:"))
            throw FileMsgException(CORVANE_LOC(initSite), ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, shownUrl,
                                   String(L"SendRequest failed"));
        target = next;
        // 303, and 301 or 302 after a POST, ask for the new location with GET (as browsers do).
        const bool reads =
            equalsAsciiNoCase(method.getConstStr(), "GET") || equalsAsciiNoCase(method.getConstStr(), "HEAD");
        // A 307 or 308 keeps the method and sends the same body again, and a HEAD stays a HEAD for
        // every status.
        if (!reads && (status == 303 || status == 301 || status == 302))
        {
            method = StringCore<char>("GET", 3);
            body.clear();
        }
    }
    // Kept until now because a further hop may need to send it again. The destructor takes a body
    // that is not empty for one still to be sent.
    body.clear();
    replyHeadersLoaded = false;
    // The length the reply announces: a body that ends before it is an error, not a short success.
    readLength();
}

std::size_t WinHttpStream::readInternal(void* buffer, std::size_t size)
{
    static const char* const site = "Corvane::WinHttpStream::readInternal";
    // WinInet takes a 32-bit count. Without the cap, a size of exactly 4 GiB would be cut to 0 and
    // look like the end of the body; a larger request is simply served in part.
    const DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    BOOL ok = FALSE;
    DWORD error = 0;
    // A read returns only when its count is there. With a time-out it first waits for the next bytes (a
    // wait the time-out ends); when few are there, it takes just those, so that a server that trickles is
    // seen trickling (its bytes would keep a larger read waiting, and closing the request need not end a
    // read that still receives). From a server that keeps up, it asks for what the recent rate brings in a
    // quarter of the time-out.
    const std::int32_t limit = timeout.load();
    const ULONGLONG began = GetTickCount64();
    enterBlocking();
    try
    {
        DWORD take = ask;
        ok = TRUE;
        if (limit > 0 && ask > 0)
        {
            DWORD available = 0;
            ok = InternetQueryDataAvailable(request.get(), &available, 0, 0);
            // Few bytes there: those alone (none: the end). More: what the recent rate brings.
            const DWORD wanted = available < fewBytes || readLimit < available ? available : readLimit;
            if (ok && wanted < take)
                take = wanted;
        }
        if (ok && take > 0)
            ok = InternetReadFile(request.get(), buffer, take, &got);
        if (!ok)
            error = GetLastError();
    }
    catch (...)
    {
        leaveBlocking();
        throw;
    }
    leaveBlocking();
    if (limit > 0 && ok && got > 0)
    {
        const ULONGLONG took = GetTickCount64() - began;
        // For a limit of 10000 ms, 8192 bytes that took 50 ms give 8192 * 2500 / 50 = 409600 bytes
        // for the next read. A time of 0 counts as 1 to avoid a division by zero, and the result
        // is kept between fewBytes and the cap on ask.
        const ULONGLONG fits = got * static_cast<ULONGLONG>(limit / 4) / (took > 0 ? took : 1);
        readLimit =
            fits < fewBytes ? fewBytes : (fits > 0x40000000u ? 0x40000000u : static_cast<DWORD>(fits));
    }
    if (!ok)
        throw FileMsgException(CORVANE_LOC(site), error, shownUrl, String(L"Read failed"));
    receivedLength += got;
    // No bytes for a non-empty request means the body has ended: with 1000 announced and 600
    // received, that raises. A request for 0 bytes proves nothing and is exempt.
    if (got == 0 && ask > 0 && lengthKnown && receivedLength < expectedLength)
        throw FileMsgException(CORVANE_LOC(site), ERROR_INTERNET_CONNECTION_ABORTED, shownUrl,
                               String(L"Read failed"));
    return got;
}

StringCore<char> WinHttpStream::queryRawHeaders(std::uint32_t infoLevel)
{
    AutoArrayT<char> buffer;
    DWORD size = 1000;
    for (;;)
    {
        buffer.resize(size, 0);
        DWORD length = size;
        if (HttpQueryInfoA(request.get(), infoLevel, buffer.getData(), &length, nullptr))
            return StringCore<char>(buffer.getData(), length);
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER)
        {
            static const char* const site = "Corvane::WinHttpStream::queryRawHeaders";
            throw ErrNoWithDescException(CORVANE_LOC(site), error,
                                         String(L"Cannot retrieve headers from the request"));
        }
        // The buffer grows by at least half, from 1000 to 1500 and then 2250, or straight to the
        // length WinInet reports if that is larger, so every pass makes progress.
        const DWORD grown = size + size / 2;
        size = length > grown ? length : grown;
    }
}

void WinHttpStream::applyTimeouts(void* handle)
{
    const std::int32_t limit = timeout.load();
    // setTimeout may come before any handle is open, and -1 stands for no limit.
    if (handle == nullptr || limit == -1)
        return;
    DWORD value = static_cast<DWORD>(limit);
    InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof value);
    InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &value, sizeof value);
    InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &value, sizeof value);
}

void WinHttpStream::runWatchdog(WinHttpStream* self)
{
    self->watchdogLoop();
}

void WinHttpStream::startWatchdog()
{
    // An earlier stop leaves the flag set, and a new thread that found it so would leave its loop
    // at once.
    watchdogStop.store(false);
    watchdog.start(
        MessageImpl2Fn<void (*)(WinHttpStream*), WinHttpStream*, void>(&WinHttpStream::runWatchdog, this));
}

void WinHttpStream::stopWatchdog()
{
    if (!watchdog.isRunning())
        return;
    // The flag is set before the wake-up, so the woken loop sees it and ends. Without the wake-up,
    // join could wait for ever on an idle watchdog.
    watchdogStop.store(true);
    watchdog.wakeUp(0);
    watchdog.join();
}

void WinHttpStream::watchdogLoop()
{
    while (!watchdogStop.load())
    {
        if (activeCalls.load() != 0)
        {
            // Every wake-up brings the loop back here with a fresh deadline and the current
            // timeout, so the time is counted from the latest wake-up.
            const Deadline deadline = makeDeadline(timeout.load());
            // Both conditions are tested again after the wait runs out, because the call may have
            // ended or a stop been asked for in the meantime.
            if (!watchdog.waitWake(timeLeft(deadline)) && !watchdogStop.load() && activeCalls.load() != 0)
                request.reset(); // the blocked call fails and raises its own error
        }
        else
        {
            // With no call in progress there is nothing to time, so the thread sleeps until
            // enterBlocking, setTimeout or stopWatchdog wakes it.
            watchdog.waitWake(waitUnlimited);
        }
    }
}

void WinHttpStream::enterBlocking()
{
    // Counted before the wake-up, so that the woken loop finds a call to time instead of going
    // back to its unlimited wait.
    activeCalls.fetch_add(1);
    if (watchdog.isRunning())
        watchdog.wakeUp(0);
}

void WinHttpStream::leaveBlocking()
{
    // Lowered before the wake-up, so that the loop drops the running deadline and does not close
    // the request between two calls.
    activeCalls.fetch_sub(1);
    if (watchdog.isRunning())
        watchdog.wakeUp(0);
}

} // namespace Corvane
