// The WinInet handle owner: every handle closed once, by the owner that holds it last; the internet
// library's own handle query tells whether a handle is still open.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <utility>

#include "framework/platform/InternetHandle.h"

using namespace Corvane;

namespace
{

bool isOpen(void* handle)
{
    DWORD type = 0;
    DWORD size = sizeof type;
    return InternetQueryOptionW(handle, INTERNET_OPTION_HANDLE_TYPE, &type, &size) != FALSE;
}

void* newSession()
{
    void* const session = InternetOpenW(L"", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_NE(session, nullptr);
    return session;
}

} // namespace

TEST(InternetHandleTest, MovedFromAndReleasedOwnersCloseNothing)
{
    void* const raw = newSession();
    {
        InternetHandle last;
        {
            InternetHandle first(raw);
            InternetHandle second(std::move(first));
            // NOLINTNEXTLINE(bugprone-use-after-move): a moved-from owner holds nothing
            EXPECT_FALSE(first.isValid());
            last = std::move(second);
        }
        EXPECT_TRUE(isOpen(raw));
        EXPECT_EQ(last.release(), raw);
        EXPECT_FALSE(last.isValid());
    }
    EXPECT_TRUE(isOpen(raw));
    InternetHandle newOwner(raw);
    newOwner.reset();
    EXPECT_FALSE(isOpen(raw));
}

TEST(InternetHandleTest, ReplacingAnOwnedHandleClosesItAndKeepsTheNewOne)
{
    void* const session = newSession();
    void* const connection =
        InternetConnectW(session, L"example.invalid", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connection, nullptr);
    InternetHandle owner(connection);
    InternetHandle other(session);
    owner.reset(other.release());
    EXPECT_FALSE(isOpen(connection));
    EXPECT_TRUE(isOpen(session));
    InternetHandle& same = owner;
    owner = std::move(same);
    EXPECT_TRUE(isOpen(session));
    SetLastError(ERROR_FILE_NOT_FOUND);
    owner.reset();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(isOpen(session));
}
