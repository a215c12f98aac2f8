// The platform gives the core the system's error texts and the debugger output.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ErrNoException.h"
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
