// Removal through handles that follow no link: whole trees with read-only entries and names ending in a dot,
// what stays when an entry is held open, tops that are no folder, and links deleted only as links. (Trees
// with links in them are driven from outside, where links can be made: tests/e2e.)
#include <gtest/gtest.h>

#include <string>

#include "FileTestFolder.h"
#include "framework/platform/FileDeletionException.h"
#include "framework/platform/TreeRemoval.h"

using namespace Corvane;
using namespace CorvaneTest;

TEST(TreeRemovalTest, WholeTreeWithReadOnlyEntriesAndOddNamesGoes)
{
    TestFolder folder;
    const std::wstring top = L"\\\\?\\" + folder / L"top";
    for (const wchar_t* path : {L"", L"\\sub", L"\\sub\\deeper", L"\\ro folder"})
        ASSERT_TRUE(CreateDirectoryW((top + path).c_str(), nullptr));
    for (const wchar_t* name : {L"\\a.", L"\\c ", L"\\ro.txt", L"\\sub\\deeper\\ro.txt", L"\\ro folder\\x"})
        writeFile(top + name, "x");
    for (const wchar_t* name : {L"\\ro.txt", L"\\sub\\deeper\\ro.txt", L"\\ro folder"})
        SetFileAttributesW((top + name).c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_TRUE(removeTree(str(folder / L"top\\"), TreeOwner::currentAccount));
    EXPECT_FALSE(exists(top));
}

TEST(TreeRemovalTest, AnEntryHeldOpenStaysWithItsFoldersAndIsNamed)
{
    TestFolder folder;
    const std::wstring top = folder / L"top";
    for (const wchar_t* path : {L"", L"\\sub", L"\\other"})
        ASSERT_TRUE(CreateDirectoryW((top + path).c_str(), nullptr));
    for (const wchar_t* name : {L"\\one.txt", L"\\sub\\held.txt", L"\\sub\\two.txt", L"\\other\\three.txt"})
        writeFile(top + name, "x");
    const HANDLE holder = CreateFileW((top + L"\\sub\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    try
    {
        removeTree(str(top), TreeOwner::anyone);
        ADD_FAILURE() << "removed a tree with a file in use";
    }
    catch (const FileDeletionException& error)
    {
        EXPECT_EQ(narrow(error.getFileName()), narrow(str(top + L"\\sub\\held.txt")));
        EXPECT_EQ(error.getErrorNr(), static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    }
    CloseHandle(holder);
    EXPECT_TRUE(exists(top + L"\\sub\\held.txt"));
    for (const wchar_t* gone : {L"\\one.txt", L"\\sub\\two.txt", L"\\other"})
        EXPECT_FALSE(exists(top + gone)) << narrow(String(gone));
    EXPECT_TRUE(removeTree(str(top), TreeOwner::anyone));
    EXPECT_FALSE(exists(top));
}

TEST(TreeRemovalTest, TopsThatAreNoFolderAndEntriesThatAreNoLink)
{
    TestFolder folder;
    const std::wstring file = folder / L"file.txt";
    writeFile(file, "x");
    const struct
    {
        std::wstring path;
        DWORD error;
    } cases[] = {{file, ERROR_DIRECTORY}, {folder / L"missing", ERROR_FILE_NOT_FOUND}};
    for (const auto& c : cases)
    {
        try
        {
            removeTree(str(c.path), TreeOwner::anyone);
            ADD_FAILURE() << narrow(str(c.path));
        }
        catch (const FileDeletionException& error)
        {
            EXPECT_EQ(error.getErrorNr(), c.error) << narrow(str(c.path));
            EXPECT_EQ(error.getFileName(), str(c.path));
        }
    }
    // A file or a folder is never deleted as a link.
    ASSERT_TRUE(CreateDirectoryW((folder / L"sub").c_str(), nullptr));
    for (const std::wstring& path : {file, folder / L"sub"})
    {
        try
        {
            removeLink(str(L"\\\\?\\" + path).getConstStr(), str(path).getConstStr());
            ADD_FAILURE() << narrow(str(path));
        }
        catch (const FileDeletionException& error)
        {
            EXPECT_EQ(error.getErrorNr(), static_cast<std::uint32_t>(ERROR_NOT_A_REPARSE_POINT));
            EXPECT_EQ(error.getFileName(), str(path));
        }
        EXPECT_TRUE(exists(path));
    }
}
