// The forms of a path the system gives: the short form, the canonical form shared by every spelling; and the
// file service on a tree deeper than 260 characters.
#include <gtest/gtest.h>

#include <string>

#include "FileTestFolder.h"
#include "framework/platform/CanonicalPath.h"
#include "framework/platform/IDirectoryIterator.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

// Paths are built as std::wstring, passed to the platform functions as String or ConstStringT, and
// turned back by wide for comparison. The first test takes different spellings of one folder and
// expects a single canonical text, then tries paths that exist in part or not at all. The second
// runs a file through its whole life, from creation to recursive removal, inside a folder whose
// path is too long for MAX_PATH. Both work in a TestFolder, so the real paths vary from run to
// run.
std::wstring wide(const String& text)
{
    return std::wstring(text.getData() ? text.getData() : L"", text.getLength());
}

} // namespace

TEST(SystemPathTest, ShortAndCanonicalFormsOfAnExistingFolder)
{
    TestFolder folder;
    // Too long and with too many spaces for an 8.3 name, so its short form has to come out
    // smaller.
    const std::wstring longName = folder / L"A Folder With A Long Name";
    ASSERT_TRUE(CreateDirectoryW(longName.c_str(), nullptr));
    const String shortForm = shortPathForm(ConstStringT<wchar_t>(longName.c_str(), longName.size()));
    EXPECT_LT(shortForm.getLength(), longName.size());
    // rfind with position 0 looks at the start alone; a result of 0 would mean the prefix is
    // there.
    EXPECT_NE(wide(shortForm).rfind(L"\\\\?\\", 0), 0u) << "without the extended prefix";

    const String canonical = canonicalPath(ConstStringT<wchar_t>(longName.c_str(), longName.size()));
    // Covers the short name, a trailing separator of either kind, the extended prefix, and a step
    // into a folder x that does not exist and back out.
    for (const std::wstring& spelling :
         {wide(shortForm), longName + L"\\", L"\\\\?\\" + longName, longName + L"\\x\\..", longName + L"/"})
        EXPECT_EQ(wide(canonicalPath(ConstStringT<wchar_t>(spelling.c_str(), spelling.size()))),
                  wide(canonical))
            << narrow(String(spelling.c_str()));
    // A folder not made yet: the existing head's form and the rest, upper-cased.
    const std::wstring missing = longName + L"\\Not Made\\.\\yet. ";
    // The "." step disappears, and so do the dot and the space that end "yet. ", as Windows drops
    // them from names.
    EXPECT_EQ(wide(canonicalPath(ConstStringT<wchar_t>(missing.c_str(), missing.size()))),
              wide(canonical) + L"\\NOT MADE\\YET");
    // An existing root in the system's final form; nothing existing: the full path without the prefix.
    EXPECT_EQ(wide(canonicalPath(ConstStringT<wchar_t>(L"c:\\"))).rfind(L"\\\\?\\", 0), 0u);
    EXPECT_EQ(wide(canonicalPath(ConstStringT<wchar_t>(L"c:\\"))),
              wide(canonicalPath(ConstStringT<wchar_t>(L"C:\\Windows\\.."))));
    // The UNC form of the prefix turns back into two leading backslashes, and the trailing
    // separator goes.
    EXPECT_EQ(wide(canonicalPath(ConstStringT<wchar_t>(L"\\\\?\\UNC\\server\\share\\x\\"))),
              L"\\\\SERVER\\SHARE\\X");
}

// Every operation of the file service on names longer than 260 characters.
TEST(SystemPathTest, FileServiceWorksPastTheOldPathLimit)
{
    TestFolder folder;
    WindowsFileService& files = getFileService();
    std::wstring deep = folder.path();
    // Each round adds 41 characters, a separator and a 40-character name, so every single name
    // stays within the limit for one component while the whole path reaches at least 300.
    while (deep.size() < 300)
        deep += L"\\" + std::wstring(40, L'd');
    const String tree(deep.c_str());
    // Several levels are missing at this point, so the call has to make the parents too.
    files.createFolder(tree, true);
    const String file(String(tree + L"\\file.txt"));
    files
        .openSeqFile(file, IFileIOServices::fileOpenWrite,
                     IFileIOServices::openCreate | IFileIOServices::createPath)
        ->write("deep", 4);
    EXPECT_TRUE(files.canOpenFile(file, IFileIOServices::fileOpenReadWrite));
    EXPECT_EQ(readAll(*files.openSeqFile(file, IFileIOServices::fileOpenRead, 0)), "deep");
    // The name in the file's info is the last component, not the path it was asked with.
    EXPECT_EQ(narrow(String(files.getFileInfo(file)->info().name)), "file.txt");

    const String copied(String(tree + L"\\copy.txt"));
    files.copy(file, copied, false);
    const String moved(String(tree + L"\\moved.txt"));
    files.move(copied, moved, false);
    // Replaces the earlier content of the same file; commitOnClose means the new text must be in
    // place once the stream is closed, and the next read expects exactly that.
    files
        .openSeqFile(file, IFileIOServices::fileOpenWrite,
                     IFileIOServices::openCreate | IFileIOServices::openTruncate |
                         IFileIOServices::commitOnClose)
        ->write("saved", 5);
    EXPECT_EQ(readAll(*files.openSeqFile(file, IFileIOServices::fileOpenRead, 0)), "saved");
    int entries = 0;
    RefCntPtr<IDirectoryIterator> listing = files.openDirectory(tree);
    while (listing->getNext())
        entries += listing->info().type == IDirectoryIterator::typeFile ? 1 : 0;
    // file.txt and moved.txt: the copy was renamed, so it does not count separately. Entries of
    // other types are passed over.
    EXPECT_EQ(entries, 2);
    files.remove(moved);
    EXPECT_FALSE(files.canOpenFile(moved, IFileIOServices::fileExists));

    // The topmost of the nested folders, so one recursive removal has to clear the entire chain,
    // including the file still in it.
    const std::wstring top = folder / std::wstring(40, L'd');
    files.removeFolder(String(top.c_str()), true);
    EXPECT_FALSE(files.canOpenFile(String(top.c_str()), IFileIOServices::fileExists));
}
