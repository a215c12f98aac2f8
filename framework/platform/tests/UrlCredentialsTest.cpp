// The URL credential hiding used for log records and error messages.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/String.h"
#include "framework/platform/UrlCredentials.h"

using namespace Corvane;

TEST(UrlCredentialsTest, UserInfoIsReplaced)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* hidden;
    };
    const Case cases[] = {
        {L"http://user:pass@host/path", L"http://***@host/path"},
        {L"https://user@host:8080/a?b=c@d", L"https://***@host:8080/a?b=c@d"},
        {L"ftp://a:b@c", L"ftp://***@c"},
        {L"get http://u:p@h/x and https://v:q@i/y done", L"get http://***@h/x and https://***@i/y done"},
        {L"'http://u:p@h/x'", L"'http://***@h/x'"},
        {L"\"HTTP://u:p%40x@h\"", L"\"HTTP://***@h\""},
        {L"svn+ssh://me@server/repo", L"svn+ssh://***@server/repo"},
        {L"http://host/path@x", L"http://host/path@x"},
        {L"http://host/", L"http://host/"},
        {L"mail me@host.com", L"mail me@host.com"},
        {L"C:\\folder\\file@1.txt", L"C:\\folder\\file@1.txt"},
        {L"://u:p@h", L"://u:p@h"},
        {L"", L""},
        {L"x http://u:p@", L"x http://***@"},
    };
    for (const Case& c : cases)
    {
        const String hidden = hideUrlCredentials(String(c.text));
        EXPECT_EQ(std::wstring(hidden.cStr()), std::wstring(c.hidden)) << std::wstring(c.text).size();
        EXPECT_EQ(hasUrlCredentials(String(c.text).getConstStr()), std::wstring(c.text) != c.hidden);
    }
}
