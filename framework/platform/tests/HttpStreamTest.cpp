// HTTP stream cases that need no server: URL checks, the defaults object, the header order. The requests
// themselves are tested against a local server in tests/e2e/test_http_stream.py.
#include <gtest/gtest.h>

#include <string>

#include "framework/platform/FileExceptions.h"
#include "framework/platform/HttpStatusException.h"
#include "framework/platform/WinHttpSetDefaults.h"
#include "framework/platform/WinHttpStream.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

std::string narrow(const String& text)
{
    const StringCore<char> utf8 = text.getUtf8();
    return std::string(utf8.getData() ? utf8.getData() : "", utf8.getLength());
}

StringCore<char> bytes(const char* text)
{
    return StringCore<char>(text, std::char_traits<char>::length(text));
}

} // namespace

TEST(HttpStreamTest, UrlsThatCannotBeRequestedFailBeforeAnyConnection)
{
    struct Case
    {
        const wchar_t* url;
        std::uint32_t errorNr;
        bool openError; // FileOpenError, else FileMsgException
    };
    const Case cases[] = {
        {L"http://bad host/x", 2, true},             // a blank is not in the authority
        {L"http:/one-slash", 2, true},               // no "://"
        {L"ftp://example.invalid/file", 1168, true}, // another scheme needs a port
        {L"http://user@example.invalid/", 0, false}, // identification without a colon
        {L"https://a@b@example.invalid/", 0, false}, // two pieces, still no colon
    };
    WinHttpDefaults defaults;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(narrow(String(c.url)));
        WinHttpStream stream(String(c.url), defaults);
        for (int attempt = 0; attempt < 2; ++attempt)
        { // a failed start leaves the stream new: same error again
            try
            {
                char buffer[4];
                stream.read(buffer, sizeof buffer);
                FAIL() << "read passed";
            }
            catch (const FileOpenError& error)
            {
                EXPECT_TRUE(c.openError);
                EXPECT_EQ(error.getErrorNr(), c.errorNr);
                EXPECT_EQ(error.getFileName(), String(c.url));
            }
            catch (const FileMsgException& error)
            {
                EXPECT_FALSE(c.openError);
                EXPECT_EQ(error.getErrorNr(), 0u);
                EXPECT_EQ(narrow(error.getText()), "Invalid identification field in the url");
            }
            EXPECT_FALSE(stream.isOpened());
        }
    }
}

TEST(HttpStreamTest, NoPasswordInTheErrorOfAUrlWithCredentials)
{
    WinHttpDefaults defaults;
    WinHttpStream stream(String(L"ftp://bob:Secret42@example.invalid/x"), defaults);
    try
    {
        stream.getStatusCode();
        FAIL() << "no error";
    }
    catch (const FileOpenError& error)
    {
        const std::string all = narrow(error.getLongMessage()) + narrow(error.getFileName());
        EXPECT_EQ(all.find("Secret42"), std::string::npos) << all;
        EXPECT_NE(all.find("example.invalid/x"), std::string::npos) << all;
    }
}

TEST(HttpStreamTest, StatusErrorNamesUrlAndStatus)
{
    const HttpStatusException error(CORVANE_LOC("test"), String(L"http://h/x"), 404);
    EXPECT_EQ(narrow(error.getOwnMessage()),
              "HTTP unexpected status: 404 while trying to download: http://h/x");
    EXPECT_STREQ(error.getStaticDesc(), "This base exception describes all input output problems");
    try
    {
        error.throwCopy();
    }
    catch (const IOException& copy)
    {
        EXPECT_EQ(dynamic_cast<const HttpStatusException&>(copy).getStatus(), 404u);
    }
}

TEST(HttpStreamTest, DefaultsObjectWritesTheRecordAndAnswersLikeAClosedRequest)
{
    WinHttpDefaults record;
    WinHttpSetDefaults defaults(record);
    defaults.setUserAgent(String(L"agent/1")).setProxy(String(L"proxy.invalid"), 3128).setTimeout(2500);
    defaults.setCookies(true);
    EXPECT_TRUE(record.useProxy);
    EXPECT_EQ(record.proxyHost, String(L"proxy.invalid"));
    EXPECT_EQ(record.proxyPort, 3128u);
    EXPECT_EQ(record.userAgent, String(L"agent/1"));
    EXPECT_EQ(record.timeout, 2500);
    EXPECT_TRUE(record.cookies);
    defaults.useSystemProxy()
        .setMethod("PUT")
        .setHeader("A", "b")
        .noRedirect()
        .noStatusCheck()
        .startRequest();
    EXPECT_FALSE(record.useProxy);

    char buffer[8];
    EXPECT_EQ(defaults.read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(defaults.write("abc", 3), 0u);
    EXPECT_EQ(defaults.peek(buffer, sizeof buffer), 0u);
    EXPECT_EQ(defaults.getStatusCode(), 400u);
    EXPECT_FALSE(defaults.canRead() || defaults.canWrite() || defaults.isOpened() || defaults.isStarted());
    EXPECT_EQ(defaults.getReplyHeaders().getLength(), 0u);
    EXPECT_EQ(defaults.getHeader("A").getLength(), 0u);
}

TEST(HttpStreamTest, FileServiceKeepsOneDefaultsRecordPerScheme)
{
    WindowsFileService& service = getFileService();
    RefCntPtr<ISeqFileHandle> http = service.openSeqFile(L"http:", 1, 0);
    http->getIfc<IHTTPStream>().setUserAgent(String(L"only-http"));
    EXPECT_EQ(service.getHttpDefaults(false).userAgent, String(L"only-http"));
    EXPECT_TRUE(service.getHttpDefaults(true).userAgent.isEmpty());
    http->getIfc<IHTTPStream>().setUserAgent(String());
}

TEST(HttpStreamTest, HeaderNamesOrderWithoutCaseAndPrefixFirst)
{
    EXPECT_EQ(HttpHeaderOrder::compare(bytes("Content-Type"), bytes("content-TYPE")), 0);
    EXPECT_LT(HttpHeaderOrder::compare(bytes("Accept"), bytes("accept-language")), 0);
    EXPECT_GT(HttpHeaderOrder::compare(bytes("X-b"), bytes("x-A")), 0);
    EXPECT_LT(HttpHeaderOrder::compare(bytes(""), bytes("a")), 0);
}

TEST(HttpStreamTest, APendingBodyIsSentWhenTheStreamGoesAndItsFailureRaises)
{
    WinHttpDefaults defaults;
    auto leave = [&]
    {
        WinHttpStream stream(String(L"http://bad host/x"), defaults);
        EXPECT_TRUE(stream.canWrite()); // no request open yet
        EXPECT_EQ(stream.write("abc", 3), 3u);
    };
    EXPECT_THROW(leave(), FileOpenError);
    // Without a body nothing is sent.
    EXPECT_NO_THROW({ WinHttpStream stream(String(L"http://bad host/x"), defaults); });
}
