// A test's thread acting as a run that is not elevated: the limited twin of the process's token.
#pragma once

#include <windows.h>

namespace CorvaneTest
{

// While it lives, the calling thread acts with the limited twin of the process's token, as a run that is
// not elevated does; active() is false where the system has no such twin.
class UnelevatedThread
{
public:
    UnelevatedThread()
    {
        HANDLE process = nullptr;
        TOKEN_LINKED_TOKEN linked{};
        DWORD size = 0;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process))
        {
            if (GetTokenInformation(process, TokenLinkedToken, &linked, sizeof linked, &size))
            {
                token = linked.LinkedToken;
                active_ = SetThreadToken(nullptr, token) != FALSE;
            }
            CloseHandle(process);
        }
    }
    UnelevatedThread(const UnelevatedThread&) = delete;
    UnelevatedThread& operator=(const UnelevatedThread&) = delete;
    ~UnelevatedThread()
    {
        if (active_)
            RevertToSelf();
        if (token != nullptr)
            CloseHandle(token);
    }
    [[nodiscard]] bool active() const { return active_; }

private:
    HANDLE token = nullptr;
    bool active_ = false;
};

} // namespace CorvaneTest
