// A message inside one line: the line end of the system's texts goes, the line breaks between the reasons of
// a chain (and inside a system text) become blanks, what stands between them stays.
#include <gtest/gtest.h>

#include <string>

#include "setup/packages/MessageLine.h"

using namespace Corvane;
using namespace TrmSetup;

namespace
{

TEST(MessageLineTest, LineBreaksBecomeBlanksAndTrailingOnesGo)
{
    const struct
    {
        const wchar_t* message;
        const wchar_t* line;
    } cases[] = {
        {L"Access is denied.\r\n", L"Access is denied."},
        {L"Access is denied. \r\n", L"Access is denied."},
        {L"one\r\ntwo\n\n", L"one two"},
        {L"a, because:\r\nb, because:\r\nc", L"a, because: b, because: c"},
        {L"denied. \r\n, because:\r\n  next\rline\n\nend", L"denied. , because: next line end"},
        {L"\r\nfirst", L"first"},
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
