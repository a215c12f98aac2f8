// Folder paths: the roots the installer never removes, and full paths of relative folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "framework/core/String.h"
#include "setup/packages/FolderPath.h"
#include "setup/packages/tests/TokenTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using TrmSetupTest::utf8;

TEST(FolderPath, DriveRootsAndSharesAreRecognised)
{
    const struct
    {
        const wchar_t* folder;
        bool root;
    } cases[] = {
        {L"", true},
        {L"\\", true},
        {L"C:", true},
        {L"C:\\", true},
        {L"C:/", true},
        {L"\\\\srv\\share", true},
        {L"\\\\srv\\share\\", true},
        {L"\\\\?\\C:", true},
        {L"\\\\?\\UNC\\srv\\share", true},
        {L"\\\\.\\unc\\srv\\share\\", true},
        {L"\\\\?\\UNC\\srv\\share\\inst", false},
        {L"\\\\?\\C:\\inst", false},
        {L"C:\\inst", false},
        {L"C:\\inst\\", false},
        {L"\\\\srv\\share\\inst", false},
        {L"inst", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isRootFolder(String(c.folder)), c.root) << utf8(String(c.folder));
}

TEST(FolderPath, RelativeFoldersBecomeFullPathsUrlsAndEmptyStay)
{
    wchar_t current[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    // Zero means the call failed; on success n leaves out the terminator.
    ASSERT_GT(n, 0u);
    std::wstring expected(current, n);
    // The current directory ends in a backslash at a drive root such as C:\, where adding another
    // would spoil the expected text.
    if (expected.back() != L'\\')
        expected += L'\\';
    expected += L"inst";
    EXPECT_EQ(utf8(makeAbsoluteFolder(String(L"inst"))), utf8(String(expected.c_str())));
    // An absolute path is normalised too: the .. takes away the a before it.
    EXPECT_EQ(utf8(makeAbsoluteFolder(String(L"C:\\a\\..\\inst"))), "C:\\inst");
    EXPECT_EQ(utf8(makeAbsoluteFolder(String(L"http://host/repo"))), "http://host/repo");
    EXPECT_EQ(utf8(makeAbsoluteFolder(String())), "");
}
