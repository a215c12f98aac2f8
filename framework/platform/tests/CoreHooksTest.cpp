// The platform gives the core the system's error texts and the debugger output.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ErrNoException.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/SystemHooks.h"

using namespace Corvane;

namespace
{

std::wstring text(const String& s)
{
    return std::wstring(s.getData(), s.getLength());
}

TEST(CoreHooksTest, ErrNoCarriesTheSystemText)
{
    const std::wstring m = text(ErrNoException(CORVANE_LOC("test"), 2).getOwnMessage());
    ASSERT_EQ(m.rfind(L"Error nr: 2 - ", 0), 0u) << m;
    EXPECT_GT(m.size(), 14u);
    EXPECT_EQ(m.find(L"<n/a>"), std::wstring::npos) << m;
}

// Network errors read their meaning whether or not the system's table has them (Wine's lacks most), and no
// system text brings its line break into a chain of reasons.
TEST(CoreHooksTest, SystemTextsAreOneTrimmedLineWithTheirMeaning)
{
    struct Case
    {
        std::uint32_t errorNr;
        const wchar_t* word;
    };
    const Case cases[] = {
        {5, L"denied"}, {10060, L"timed out"}, {12030, L"connection"}, {12002, L"timed out"}};
    const auto check = [&](const char* when)
    {
        for (const Case& c : cases)
        {
            ErrorMessageException head(CORVANE_LOC("test"), String(L"head"));
            ErrNoException(CORVANE_LOC("test"), c.errorNr).appendAsReasonTo(head);
            const std::wstring m = text(head.getMessage());
            EXPECT_EQ(m.find(L"<n/a>"), std::wstring::npos) << when << ": " << m;
            EXPECT_NE(m.find(c.word), std::wstring::npos) << when << ": " << m;
            EXPECT_EQ(m.find(L"\r\n", m.find(L"Error nr: ")), std::wstring::npos) << when << ": " << m;
            const std::wstring own = text(ErrNoException(CORVANE_LOC("test"), c.errorNr).getOwnMessage());
            EXPECT_NE(own.back(), L'\n') << when;
            EXPECT_NE(own.back(), L' ') << when;
        }
    };
    check("WinInet not loaded");
    HMODULE wininet = LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(wininet, nullptr);
    check("WinInet loaded");
    FreeLibrary(wininet);
}

std::vector<std::string> seen;

// Debugger output is raised as an exception that a vectored handler sees.
LONG CALLBACK recordDebugOutput(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2)
        seen.emplace_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(CoreHooksTest, DebugOutputReachesTheDebugger)
{
    void* handler = AddVectoredExceptionHandler(1, &recordDebugOutput);
    debugOutput("DUMP LEAKS: a line\r\n");
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(seen, std::vector<std::string>{"DUMP LEAKS: a line\r\n"});
}

} // namespace
