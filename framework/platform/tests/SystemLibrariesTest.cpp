// Library search: a library planted in the program's folder or the current folder is never taken, from
// the first static constructor on; WinInet and the system folder's libraries come from the system folder.
#include <windows.h>

#include <wininet.h>

#include <gtest/gtest.h>

#include <string>

#include "FileTestFolder.h"
#include "framework/core/String.h"
#include "framework/platform/SystemLibraries.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

// planted.dll lies beside this program; looked up by name while the statics are made.
const HMODULE plantedAtStart = LoadLibraryW(L"planted.dll");

std::wstring moduleFile(HMODULE module)
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n);
}

bool sameFile(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring wide(const String& s)
{
    return std::wstring(s.getData(), s.getLength());
}

} // namespace

TEST(SystemLibrariesTest, PlantedLibrariesAreNotTaken)
{
    EXPECT_EQ(plantedAtStart, nullptr) << "taken while the statics were made";
    const std::wstring planted = programFolder() + L"\\planted.dll";
    ASSERT_TRUE(exists(planted));
    DeleteFileW((planted + L".loaded").c_str());
    EXPECT_EQ(LoadLibraryW(L"planted.dll"), nullptr) << "taken from the program's folder";
    EXPECT_FALSE(exists(planted + L".loaded"));

    TestFolder folder;
    const std::wstring copy = folder / L"trmcurrent.dll";
    ASSERT_TRUE(CopyFileW((programFolder() + L"\\planted.dll").c_str(), copy.c_str(), FALSE));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    const HMODULE fromCurrent = LoadLibraryW(L"trmcurrent.dll");
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(fromCurrent, nullptr) << "taken from the current folder";
    EXPECT_FALSE(exists(copy + L".loaded"));

    // The library itself loads when it is named in full, and marks it.
    const HMODULE named = LoadLibraryExW(copy.c_str(), nullptr, 0);
    ASSERT_NE(named, nullptr) << GetLastError();
    EXPECT_TRUE(exists(copy + L".loaded"));
    FreeLibrary(named);
}

TEST(SystemLibrariesTest, LibrariesComeFromTheSystemFolder)
{
    EXPECT_TRUE(restrictLibrarySearch());

    // WinInet is bound at its first call, not at the program's start.
    const HINTERNET internet = InternetOpenW(L"", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(internet, nullptr) << GetLastError();
    InternetCloseHandle(internet);
    const HMODULE wininet = GetModuleHandleW(L"wininet.dll");
    ASSERT_NE(wininet, nullptr);
    EXPECT_TRUE(sameFile(moduleFile(wininet), wide(systemFolderFile(L"wininet.dll")))) << moduleFile(wininet);

    const HMODULE version = static_cast<HMODULE>(loadSystemLibrary(L"version.dll"));
    ASSERT_NE(version, nullptr) << GetLastError();
    EXPECT_TRUE(sameFile(moduleFile(version), wide(systemFolderFile(L"version.dll")))) << moduleFile(version);
    FreeLibrary(version);
    EXPECT_EQ(loadSystemLibrary(L"trm-no-such-library.dll"), nullptr);
}
