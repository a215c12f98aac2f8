// The link's argument text: every argument quoted, and read back by the system's own splitting exactly
// as given, also with quotes and trailing backslashes.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pinlet/ShellLink.h"

using namespace TrmTools;

namespace
{

std::vector<std::wstring> splitBySystem(const std::wstring& arguments)
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW((L"prog.exe " + arguments).c_str(), &count);
    std::vector<std::wstring> result(argv + 1, argv + count);
    LocalFree(argv);
    return result;
}

} // namespace

TEST(ShellLinkArguments, EachArgumentIsQuotedAndReadBackAsGiven)
{
    EXPECT_EQ(quoteLinkArguments({L"arg1", L"arg 2"}), L"\"arg1\" \"arg 2\"");
    EXPECT_EQ(quoteLinkArguments({}), L"");
    const std::vector<std::vector<std::wstring>> cases = {
        {L"plain", L"two words", L""},
        {L"a\"b", L"\"quoted\"", L"C:\\dir\\", L"x"},
        {L"a\\\\\"b", L"\\\\server\\share\\", L"tail\\\\"},
        {L"Gr\u00fc\u00dfe", L"-v", L"/s"},
    };
    for (const auto& arguments : cases)
        EXPECT_EQ(splitBySystem(quoteLinkArguments(arguments)), arguments)
            << quoteLinkArguments(arguments).size();
}
