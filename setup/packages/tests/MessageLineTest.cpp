// A message inside one line: the line end of the system's texts goes, what comes before it stays.
#include <gtest/gtest.h>

#include <string>

#include "setup/packages/MessageLine.h"

using namespace Corvane;
using namespace TrmSetup;

namespace
{

TEST(MessageLineTest, TrailingLineEndsAndBlanksGo)
{
    const struct
    {
        const wchar_t* message;
        const wchar_t* line;
    } cases[] = {
        {L"Access is denied.\r\n", L"Access is denied."},
        {L"Access is denied. \r\n", L"Access is denied."},
        {L"one\r\ntwo\n\n", L"one\r\ntwo"},
        {L"no line end", L"no line end"},
        {L"\r\n", L""},
        {L"", L""},
        {L" lead\tTAB\t", L" lead\tTAB\t"},
    };
    for (const auto& c : cases)
    {
        const String line = messageLine(String(c.message));
        EXPECT_EQ(std::wstring(line.getData() ? line.getData() : L"", line.getLength()), c.line);
    }
}

} // namespace
