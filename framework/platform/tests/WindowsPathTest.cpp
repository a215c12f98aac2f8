// Windows path text: one table of path forms for the root, the parent, the last component, trailing
// separators and the extended form; joining; and names given by the user against names found by listing.
#include <gtest/gtest.h>

#include <string>

#include "FileTestFolder.h"
#include "framework/platform/IDirectoryIterator.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/WindowsPath.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

std::wstring wide(ConstStringT<wchar_t> text)
{
    return std::wstring(text.getData() != nullptr ? text.getData() : L"", text.getLength());
}

std::wstring wide(const String& text)
{
    return wide(text.getConstStr());
}

ConstStringT<wchar_t> view(const std::wstring& text)
{
    return ConstStringT<wchar_t>(text.c_str(), text.size());
}

std::wstring currentFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    std::wstring text(buffer, length);
    if (!text.empty() && text.back() == L'\\')
        text.pop_back();
    return text;
}

} // namespace

TEST(WindowsPathTest, FormsOfAPath)
{
    const struct
    {
        std::wstring path;
        std::size_t root;
        bool isRoot;
        bool full;
        std::wstring parent;
        std::wstring last;
        std::wstring trimmed;
        // The extended form of the text; the text itself where it has none.
        std::wstring extended;
    } cases[] = {
        {L"C:\\inst\\", 3, false, true, L"C:\\", L"inst", L"C:\\inst", L"\\\\?\\C:\\inst"},
        {L"C:\\inst/\\/", 3, false, true, L"C:\\", L"inst", L"C:\\inst", L"\\\\?\\C:\\inst"},
        {L"C:\\a\\b", 3, false, true, L"C:\\a", L"b", L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        {L"C:\\a\\\\b", 3, false, true, L"C:\\a", L"b", L"C:\\a\\\\b", L"\\\\?\\C:\\a\\\\b"},
        {L"C:/a/b.", 3, false, true, L"C:/a", L"b.", L"C:/a/b.", L"\\\\?\\C:\\a\\b."},
        {L"C:\\", 3, true, true, L"", L"", L"C:\\", L"\\\\?\\C:\\"},
        {L"C:\\\\/", 3, true, true, L"", L"", L"C:\\", L"\\\\?\\C:\\"},
        {L"C:", 2, true, false, L"", L"", L"C:", L"C:"},
        {L"C:x\\y", 2, false, false, L"C:x", L"y", L"C:x\\y", L"C:x\\y"},
        {L"C:x", 2, false, false, L"C:", L"x", L"C:x", L"C:x"},
        {L"\\", 1, true, false, L"", L"", L"\\", L"\\"},
        {L"\\a", 1, false, false, L"\\", L"a", L"\\a", L"\\a"},
        {L"\\a\\b\\", 1, false, false, L"\\a", L"b", L"\\a\\b", L"\\a\\b\\"},
        {L"//", 2, true, true, L"", L"", L"//", L"//"},
        {L"\\\\server", 8, true, true, L"", L"", L"\\\\server", L"\\\\?\\UNC\\server"},
        {L"\\\\server\\share\\", 14, true, true, L"", L"", L"\\\\server\\share",
         L"\\\\?\\UNC\\server\\share"},
        {L"\\\\server\\share\\x", 14, false, true, L"\\\\server\\share", L"x", L"\\\\server\\share\\x",
         L"\\\\?\\UNC\\server\\share\\x"},
        {L"//server/share/x/y", 14, false, true, L"//server/share/x", L"y", L"//server/share/x/y",
         L"\\\\?\\UNC\\server\\share\\x\\y"},
        {L"\\\\?\\C:\\", 7, true, true, L"", L"", L"\\\\?\\C:\\", L"\\\\?\\C:\\"},
        {L"\\\\?\\C:", 6, true, true, L"", L"", L"\\\\?\\C:", L"\\\\?\\C:"},
        {L"\\\\?\\C:\\x\\a.", 7, false, true, L"\\\\?\\C:\\x", L"a.", L"\\\\?\\C:\\x\\a.",
         L"\\\\?\\C:\\x\\a."},
        {L"\\\\?\\C:\\x\\c ", 7, false, true, L"\\\\?\\C:\\x", L"c ", L"\\\\?\\C:\\x\\c ",
         L"\\\\?\\C:\\x\\c "},
        {L"\\\\?\\C:\\a", 7, false, true, L"\\\\?\\C:\\", L"a", L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
        {L"\\\\?\\UNC\\server\\share", 20, true, true, L"", L"", L"\\\\?\\UNC\\server\\share",
         L"\\\\?\\UNC\\server\\share"},
        {L"\\\\?\\UNC\\server\\share\\x\\", 20, false, true, L"\\\\?\\UNC\\server\\share", L"x",
         L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x\\"},
        {L"\\\\.\\unc\\srv\\share\\", 17, true, true, L"", L"", L"\\\\.\\unc\\srv\\share",
         L"\\\\.\\unc\\srv\\share\\"},
        {L"\\\\.\\pipe\\name", 9, false, true, L"\\\\.\\pipe\\", L"name", L"\\\\.\\pipe\\name",
         L"\\\\.\\pipe\\name"},
        {L"\\\\?\\Volume{1}\\x", 14, false, true, L"\\\\?\\Volume{1}\\", L"x", L"\\\\?\\Volume{1}\\x",
         L"\\\\?\\Volume{1}\\x"},
        {L"sub\\b..", 0, false, false, L"sub", L"b..", L"sub\\b..", L"sub\\b.."},
        {L"a\\b:\\", 0, false, false, L"a", L"b:", L"a\\b:", L"a\\b:\\"},
        {L"a", 0, false, false, L"", L"a", L"a", L"a"},
        {L"", 0, false, false, L"", L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(narrow(str(c.path)));
        const ConstStringT<wchar_t> path = view(c.path);
        EXPECT_EQ(pathRootLength(path), c.root);
        EXPECT_EQ(isRootPath(path), c.isRoot);
        EXPECT_EQ(isFullPath(path), c.full);
        EXPECT_EQ(wide(parentPath(path)), c.parent);
        EXPECT_EQ(wide(lastComponent(path)), c.last);
        EXPECT_EQ(wide(withoutTrailingSeparators(path)), c.trimmed);
        EXPECT_EQ(wide(withoutTrailingSeparators(str(c.path))), c.trimmed);
        EXPECT_EQ(wide(extendedForm(path)), c.extended);
        EXPECT_EQ(wide(withoutExtendedPrefix(view(wide(extendedForm(path))))),
                  c.extended.rfind(L"\\\\?\\UNC\\", 0) == 0 ? L"\\\\" + c.extended.substr(8)
                  : c.extended.rfind(L"\\\\?\\", 0) == 0    ? c.extended.substr(4)
                                                            : c.extended);
    }
    EXPECT_TRUE(isPathSeparator(L'\\') && isPathSeparator(L'/'));
    EXPECT_FALSE(isPathSeparator(L':') || isPathSeparator(L'|') || isPathSeparator(0x5C5C));
}

TEST(WindowsPathTest, SystemFormOfEveryKindOfGivenName)
{
    const std::wstring here = currentFolder();
    const struct
    {
        std::wstring name;
        std::wstring extended;
    } cases[] = {
        {L"C:\\x\\y.txt", L"\\\\?\\C:\\x\\y.txt"},
        {L"C:/x/./z/../y.txt", L"\\\\?\\C:\\x\\y.txt"},
        {L"C:\\x\\folder\\\\", L"\\\\?\\C:\\x\\folder"},
        // The system drops trailing dots and blanks of a plain name; the extended form would keep them.
        {L"C:\\x\\name. ", L"\\\\?\\C:\\x\\name"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\?\\C:\\x\\..\\kept", L"\\\\?\\C:\\x\\..\\kept"},
        {L"\\\\.\\pipe\\corvane-pipe-1-1", L"\\\\.\\pipe\\corvane-pipe-1-1"},
        {L"conout$", L"conout$"},
        {L"relative.txt", L"\\\\?\\" + here + L"\\relative.txt"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wide(systemPath(view(c.name))), c.extended) << narrow(String(c.name.c_str()));

    EXPECT_EQ(wide(withoutExtendedPrefix(ConstStringT<wchar_t>(L"\\\\?\\UNC\\server\\share\\x"))),
              L"\\\\server\\share\\x");
    EXPECT_EQ(wide(withoutExtendedPrefix(ConstStringT<wchar_t>(L"\\\\?\\C:\\x"))), L"C:\\x");
}

TEST(WindowsPathTest, JoinAddsOneSeparatorWhereNoneIs)
{
    const struct
    {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;
    } cases[] = {
        {L"C:\\a", L"b.", L"C:\\a\\b."},
        {L"C:\\", L"b", L"C:\\b"},
        {L"C:\\a/", L"b", L"C:\\a/b"},
        {L"C:", L"b", L"C:b"},
        {L"", L"b", L"b"},
        {L"\\\\?\\C:\\x", L"c ", L"\\\\?\\C:\\x\\c "},
        {L"\\\\server\\share", L"x", L"\\\\server\\share\\x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wide(joinPath(ConstStringT<wchar_t>(c.folder), ConstStringT<wchar_t>(c.name))), c.joined)
            << narrow(String(c.folder));
}

// "a." and "a", "c " and "c", "sub\b.." and "sub\b": a listed name names the entry found, a name given by
// the user the entry the system makes of it.
TEST(WindowsPathTest, ListedNamesStayAsFoundGivenNamesAreNormalised)
{
    TestFolder folder;
    const std::wstring extended = L"\\\\?\\" + folder.path();
    for (const wchar_t* name : {L"a.", L"a", L"c ", L"c"})
        writeFile(extended + L"\\" + name, narrow(String(name)));
    ASSERT_TRUE(CreateDirectoryW((extended + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((extended + L"\\sub\\b..").c_str(), nullptr));
    writeFile(extended + L"\\sub\\b..\\x.txt", "x");

    const String top = str(folder.path());
    EXPECT_EQ(wide(systemPath(str(folder / L"a.").getConstStr())), extended + L"\\a");
    EXPECT_EQ(wide(listedPath(top.getConstStr(), ConstStringT<wchar_t>(L"a."))), extended + L"\\a.");
    EXPECT_EQ(wide(listedPath(str(folder / L"sub").getConstStr(), ConstStringT<wchar_t>(L"b.."))),
              extended + L"\\sub\\b..");
    EXPECT_EQ(readFile(wide(listedPath(top.getConstStr(), ConstStringT<wchar_t>(L"c ")))), "c ");
    EXPECT_EQ(readFile(wide(systemPath(str(folder / L"c ").getConstStr()))), "c");

    // The file service removes what a listing names, and nothing else.
    WindowsFileService& files = getFileService();
    files.remove(listedPath(top.getConstStr(), ConstStringT<wchar_t>(L"a.")));
    EXPECT_EQ(readFile(extended + L"\\a."), "<missing>");
    EXPECT_EQ(readFile(extended + L"\\a"), "a");
    // Copies and removals of whole trees take every name as found.
    files.copy(str(folder / L"sub"), str(folder / L"copy"), false);
    EXPECT_EQ(readFile(extended + L"\\copy\\b..\\x.txt"), "x");
    RefCntPtr<IDirectoryIterator> inner = files.openDirectory(str(folder / L"copy"));
    while (inner->getNext() && inner->info().type != IDirectoryIterator::typeFolder)
    {
    }
    ASSERT_EQ(inner->info().type, IDirectoryIterator::typeFolder);
    EXPECT_EQ(wide(inner->info().name), L"b..");
    EXPECT_EQ(inner->access(), 3u);
    RefCntPtr<IDirectoryIterator> below = inner->openFolder();
    bool found = false;
    while (below->getNext())
        found = found || wide(below->info().name) == L"x.txt";
    EXPECT_TRUE(found);
    below.release();
    inner.release();
    files.removeFolder(top, true);
    EXPECT_FALSE(exists(extended));
}
