/*
 * Runs the file service against real files in a test folder: opening by name, handle and stream
 * number, folders, copies, moves, links, listings, temporary files and mapped views. Most tests
 * prepare a state with plain helpers or direct system calls, make one call to the service, and
 * then look at the disk again, not just at the returned object. Failures are checked by exception
 * class, file name and system error number, and often also by what must still be there afterwards.
 * Streams have to be released before their content is compared, and handles that block an
 * operation on purpose are closed before the test ends.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "FileTestFolder.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/InvalidParamException.h"
#include "framework/core/UnsupportedFeature.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/IDirectoryIterator.h"
#include "framework/platform/IFileExtractHandle.h"
#include "framework/platform/IMappedFile.h"
#include "framework/platform/TemporaryFile.h"
#include "framework/platform/WinHttpSetDefaults.h"
#include "framework/platform/WinHttpStream.h"
#include "framework/platform/WindowsFileCommon.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

using FS = WindowsFileService;

// What an open is expected to do: leave a content (after "abc" is written when the mode writes) or raise.
enum class Outcome
{
    content,
    // Expects FileOpenError with the row's error number and a file that is unchanged, or still
    // missing.
    openError,
    // Expects InvalidParamException for the second parameter, the mode, with the row's text.
    paramError,
    // Expects UnsupportedFeature that names commitOnClose.
    unsupported
};

// One attempt to open f.txt, which holds "0123456789" beforehand if exists is set. The expected
// text is null where the outcome leaves nothing to compare.
struct OpenCase
{
    const char* label;
    bool exists;
    unsigned int mode;
    unsigned int flags;
    Outcome outcome;
    const char* expected; // content, or the parameter error's text
    DWORD error = 0;      // for openError
};

} // namespace

TEST(FileServiceTest, OpenModesAndFlagsAgainstPresentAndMissingFiles)
{
    // The flags are written as numbers so that their values are tested too. They combine: 0x200
    // creates a missing file, 0x400 empties a present one, 0x600 does both, and 0x800 added to
    // 0x200 refuses a present one. Writing "abc" at the start of "0123456789" leaves "abc3456789",
    // while 0x100 puts it at the end. With 0x2200 the result is just "abc", unlike with 0x200
    // alone.
    const OpenCase cases[] = {
        {"read present", true, FS::fileOpenRead, 0, Outcome::content, "0123456789"},
        {"read missing", false, FS::fileOpenRead, 0, Outcome::openError, nullptr, ERROR_FILE_NOT_FOUND},
        {"open existing keeps tail", true, FS::fileOpenWrite, 0, Outcome::content, "abc3456789"},
        {"open existing, missing", false, FS::fileOpenWrite, 0, Outcome::openError, nullptr,
         ERROR_FILE_NOT_FOUND},
        {"open always keeps tail", true, FS::fileOpenWrite, 0x200, Outcome::content, "abc3456789"},
        {"open always creates", false, FS::fileOpenWrite, 0x200, Outcome::content, "abc"},
        {"create always empties", true, FS::fileOpenWrite, 0x600, Outcome::content, "abc"},
        {"create always creates", false, FS::fileOpenWrite, 0x600, Outcome::content, "abc"},
        {"truncate existing", true, FS::fileOpenWrite, 0x400, Outcome::content, "abc"},
        {"truncate missing", false, FS::fileOpenWrite, 0x400, Outcome::openError, nullptr,
         ERROR_FILE_NOT_FOUND},
        {"create new, present", true, FS::fileOpenWrite, 0xA00, Outcome::openError, nullptr,
         ERROR_FILE_EXISTS},
        {"create new", false, FS::fileOpenWrite, 0xA00, Outcome::content, "abc"},
        {"create new wins over truncate", false, FS::fileOpenWrite, 0xE00, Outcome::content, "abc"},
        {"append", true, FS::fileOpenWrite, 0x100, Outcome::content, "0123456789abc"},
        {"append created", false, FS::fileOpenWrite, 0x300, Outcome::content, "abc"},
        {"append missing", false, FS::fileOpenWrite, 0x100, Outcome::openError, nullptr,
         ERROR_FILE_NOT_FOUND},
        {"append read", true, FS::fileOpenRead, 0x100, Outcome::paramError,
         "Cannot use append with fileOpenRead or fileOpenReadWrite"},
        {"append read-write", true, FS::fileOpenReadWrite, 0x100, Outcome::paramError,
         "Cannot use append with fileOpenRead or fileOpenReadWrite"},
        {"read-write by name", true, FS::fileOpenReadWrite, 0, Outcome::paramError, "Invalid open mode"},
        {"mode 0", true, 0, 0, Outcome::paramError, "Invalid open mode"},
        {"mode 4", true, 4, 0x200, Outcome::paramError, "Invalid open mode"},
        {"commit on close", true, FS::fileOpenWrite, 0x2600, Outcome::content, "abc"},
        {"commit on close keeps tail", true, FS::fileOpenWrite, 0x2200, Outcome::content, "abc"},
        {"commit on close, read", true, FS::fileOpenRead, 0x2000, Outcome::unsupported, nullptr},
        {"share bits are no disposition", true, FS::fileOpenWrite, 0xE0, Outcome::content, "abc3456789"},
    };
    for (const OpenCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each row gets a folder of its own, so no file is carried over to the next row.
        TestFolder folder;
        const std::wstring name = folder / L"f.txt";
        if (c.exists)
            writeFile(name, "0123456789");
        std::string read;
        try
        {
            // The stream lives inside the try block, so it is closed before the checks below read
            // the file. With commit on close the content has to be in place by then.
            RefCntPtr<ISeqFileHandle> stream = getFileService().openSeqFile(str(name), c.mode, c.flags);
            if (c.mode == FS::fileOpenRead)
            {
                read = readAll(*stream);
            }
            else
            {
                ASSERT_EQ(stream->write("abc", 3), 3u);
            }
        }
        catch (const FileOpenError& error)
        {
            ASSERT_EQ(c.outcome, Outcome::openError) << narrow(error.getMessage());
            EXPECT_EQ(error.getErrorNr(), c.error);
            EXPECT_EQ(narrow(error.getFileName()), narrow(str(name)));
            // A refused open must not touch the file: creating a new one over a present one leaves
            // all ten digits.
            EXPECT_EQ(readFile(name), c.exists ? "0123456789" : "<missing>");
            continue;
        }
        catch (const InvalidParamException& error)
        {
            ASSERT_EQ(c.outcome, Outcome::paramError) << narrow(error.getMessage());
            // Parameters count from 1, so 2 is the mode. The append rows blame it as well,
            // although the flag is what conflicts with it.
            EXPECT_EQ(error.getParamNr(), 2u);
            EXPECT_EQ(narrow(error.getText()), c.expected);
            continue;
        }
        catch (const UnsupportedFeature& error)
        {
            ASSERT_EQ(c.outcome, Outcome::unsupported) << narrow(error.getMessage());
            EXPECT_EQ(narrow(error.getFeatureName()), "commitOnClose");
            continue;
        }
        // Only an open that raised nothing gets here, so a row that expected an error fails at
        // this point.
        ASSERT_EQ(c.outcome, Outcome::content);
        if (c.mode == FS::fileOpenRead)
        {
            EXPECT_EQ(read, c.expected);
        }
        EXPECT_EQ(readFile(name), c.expected);
        // No side file with this ending may remain next to the target, whichever way it was
        // written.
        EXPECT_FALSE(exists(name + L".$$$"));
    }
}

TEST(FileServiceTest, CreatePathMakesTheMissingParentsFirst)
{
    TestFolder folder;
    const std::wstring name = folder / L"one\\two\\three.txt";
    // 0x1300 is 0x1000 for creating the path, 0x200 for creating the file and 0x100 for appending.
    // The returned pointer is a temporary that goes at the end of the statement, so the file is
    // closed before it is read.
    getFileService().openSeqFile(str(name), FS::fileOpenWrite, 0x1300)->write("x", 1);
    EXPECT_EQ(readFile(name), "x");

    // Parents stay created when the open itself fails; commit-on-close for reading is refused after them.
    const std::wstring refused = folder / L"four\\five\\six.txt";
    try
    {
        getFileService().openSeqFile(str(refused), FS::fileOpenRead, FS::createPath | FS::commitOnClose);
        FAIL() << "commit-on-close for reading accepted";
    }
    catch (const UnsupportedFeatureOnClass<WindowsFileService>& error)
    {
        EXPECT_EQ(narrow(error.getFeatureName()), "commitOnClose");
        EXPECT_STREQ(error.getLocation().function, "Corvane::WindowsFileService::openSeqFile");
        EXPECT_EQ(
            narrow(error.getOwnMessage()),
            "Instance of class 'class Corvane::UnsupportedFeatureOnClass<class Corvane::WindowsFileService>' "
            "doesn't support the feature 'commitOnClose'");
    }
    // The refusal comes after the parents were made and does not undo them. Only the file itself
    // is absent.
    EXPECT_TRUE(exists(folder / L"four\\five"));
    EXPECT_FALSE(exists(refused));
}

TEST(FileServiceTest, HttpNamesOpenHttpStreamsAndBareSchemesTheirDefaults)
{
    // Names under .invalid are reserved and never resolve, so the test needs no network. Opening
    // must not send anything yet, as isStarted shows.
    for (const wchar_t* url : {L"http://example.invalid/x", L"https://example.invalid/"})
    {
        RefCntPtr<ISeqFileHandle> stream = getFileService().openSeqFile(url, FS::fileOpenRead, 0);
        EXPECT_NE(dynamic_cast<WinHttpStream*>(stream.get()), nullptr);
        EXPECT_FALSE(stream->getIfc<IHTTPStream>().isStarted());
    }
    for (const wchar_t* scheme : {L"http:", L"https:"})
    {
        RefCntPtr<ISeqFileHandle> stream = getFileService().openSeqFile(scheme, FS::fileOpenRead, 0);
        EXPECT_NE(dynamic_cast<WinHttpSetDefaults*>(stream.get()), nullptr);
        // The object for a bare scheme answers with a fixed status, without an address to ask.
        EXPECT_EQ(stream->getIfc<IHTTPStream>().getStatusCode(), 400u);
    }
    // Capitals are a local name.
    TestFolder folder;
    // The name HTTPS must stay relative to look like a scheme, so the test folder has to be the
    // current one.
    SetCurrentDirectoryW(folder.path().c_str());
    getFileService().openSeqFile(L"HTTPS", FS::fileOpenWrite, 0x200)->write("local", 5);
    EXPECT_EQ(readFile(folder / L"HTTPS"), "local");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Windows does not delete a folder that is a process's current one, so the process leaves it
    // before the test folder goes out of scope.
    SetCurrentDirectoryW(temp);
}

TEST(FileServiceTest, OpenByHandleChecksSizeAddressAndValue)
{
    // An address and size given as a handle, with the number of the parameter that must be blamed
    // and the text of the error.
    struct HandleCase
    {
        const void* pointer;
        std::size_t size;
        unsigned int param;
        const char* text;
    };
    const HANDLE zero = nullptr;
    const HANDLE allBits = INVALID_HANDLE_VALUE;
    const std::int32_t minusOne = -1;
    // The size is checked first: the rows with 2 and 16 blame parameter 2 although the value
    // behind them is invalid too. Then come the address and the value. Four bytes are a known
    // size, so -1 in a 32-bit integer is refused for its value.
    const HandleCase cases[] = {
        {&zero, 2, 2, "Unknown handle type"},
        {&zero, 16, 2, "Unknown handle type"},
        {nullptr, sizeof(HANDLE), 1, "Invalid handle address"},
        {&zero, sizeof(HANDLE), 1, "Invalid handle value"},
        {&allBits, sizeof(HANDLE), 1, "Invalid handle value"},
        {&minusOne, 4, 1, "Invalid handle value"},
    };
    for (const HandleCase& c : cases)
    {
        try
        {
            getFileService().openSeqFile(c.pointer, c.size, FS::fileOpenRead);
            FAIL() << c.text;
        }
        catch (const InvalidParamException& error)
        {
            EXPECT_EQ(error.getParamNr(), c.param);
            EXPECT_EQ(narrow(error.getText()), c.text);
        }
    }

    TestFolder folder;
    writeFile(folder / L"h.txt", "by handle");
    // The handle shares nothing, so the content can only have come through this handle and not
    // from opening the file again.
    HANDLE handle =
        CreateFileW((folder / L"h.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    RefCntPtr<ISeqFileHandle> stream = getFileService().openSeqFile(&handle, sizeof handle, FS::fileOpenRead);
    EXPECT_EQ(readAll(*stream), "by handle");
    wchar_t expected[64];
    wsprintfW(expected, L"handle://%I64X",
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
    EXPECT_EQ(stream->getIfc<WindowsFileCommon>().getName(), String(expected));
    HANDLE back = nullptr;
    EXPECT_EQ(stream->getIfc<IFileExtractHandle>().getHandle(&back, sizeof back), sizeof(HANDLE));
    // The stream gives back the very handle it was given, not a duplicate.
    EXPECT_EQ(back, handle);

    // A pipe handle is no random-access file and stays with the caller.
    HANDLE readPipe, writePipe;
    ASSERT_TRUE(CreatePipe(&readPipe, &writePipe, nullptr, 0));
    try
    {
        getFileService().openRndFile(&readPipe, sizeof readPipe, FS::fileOpenRead);
        FAIL() << "pipe opened as random-access file";
    }
    catch (const InvalidParamException& error)
    {
        EXPECT_EQ(narrow(error.getText()), "Cannot open such a handle as random access file");
    }
    // Closing succeeds only if the service left the refused handle open.
    EXPECT_TRUE(CloseHandle(readPipe));
    CloseHandle(writePipe);
}

TEST(FileServiceTest, StandardStreamNumbers)
{
    for (unsigned int n : {0u, 1u, 2u})
        EXPECT_FALSE(getFileService().openStdFile(n).isNull());
    try
    {
        // 3 is the first number after the three standard streams.
        getFileService().openStdFile(3);
        FAIL();
    }
    catch (const InvalidParamException& error)
    {
        EXPECT_EQ(error.getParamNr(), 1u);
        EXPECT_EQ(narrow(error.getText()), "Unknown stdfile type");
    }
}

TEST(FileServiceTest, RandomAccessFileReadsWritesAndResizes)
{
    TestFolder folder;
    const String name = str(folder / L"r.bin");
    RefCntPtr<IRndFileHandle> file = getFileService().openRndFile(name, FS::fileOpenWrite, 0x600);
    // Writing four bytes at offset 100 into an empty file makes it 100 + 4 = 104 bytes long.
    // Cutting it to 50 then removes the written text again.
    EXPECT_EQ(file->write("tail", 4, 100), 4u);
    EXPECT_EQ(file->size(), 104u);
    file->setSize(50);
    EXPECT_EQ(file->size(), 50u);
    file.release();

    RefCntPtr<IRndFileHandle> reader = getFileService().openRndFile(name, FS::fileOpenRead, FS::shareRead);
    char buffer[8] = {};
    // Eight bytes are asked for at offset 46 of a file of 50, so 50 - 46 = 4 are returned. At the
    // end and far beyond it the count is 0, without an error.
    EXPECT_EQ(reader->read(buffer, 8, 46), 4u);
    EXPECT_EQ(reader->read(buffer, 8, 50), 0u);
    EXPECT_EQ(reader->read(buffer, 8, 5000), 0u);
    // Resizing through a read-only handle is refused, not ignored.
    EXPECT_THROW(reader->setSize(10), FileIOError);
    EXPECT_EQ(reader->size(), 50u);
}

TEST(FileServiceTest, FoldersAreCreatedLevelByLevelWithLooseSeparators)
{
    TestFolder folder;
    // The path has a doubled separator in the middle and another one at the end. Neither may count
    // as a level without a name.
    const std::wstring deep = folder.path() + L"\\a\\\\b\\c\\";
    getFileService().createFolder(str(deep), true);
    EXPECT_TRUE(exists(folder / L"a\\b\\c"));
    try
    {
        // Levels that exist are accepted on the way down, but the last one must be new, even when
        // creating recursively.
        getFileService().createFolder(str(folder / L"a\\b"), true);
        FAIL() << "existing folder created again";
    }
    catch (const FolderCreationException& error)
    {
        EXPECT_EQ(error.getErrorNr(), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
    }
    // Not recursive: a missing parent fails with the system error.
    try
    {
        // The parent x is missing, so the system reports the path as not found, which differs from
        // a missing file.
        getFileService().createFolder(str(folder / L"x\\y"), false);
        FAIL();
    }
    catch (const FolderCreationException& error)
    {
        EXPECT_EQ(error.getErrorNr(), static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
        EXPECT_STREQ(error.getLocation().function, "Corvane::WindowsFileService::createFolder");
    }
}

TEST(FileServiceTest, FailedRecursiveCreationCarriesTheInnerError)
{
    TestFolder folder;
    writeFile(folder / L"plain.txt", "not a folder");
    // plain.txt is a file, so the folder sub cannot be made in it, and leaf fails as a
    // consequence.
    const std::wstring below = folder / L"plain.txt\\sub\\leaf";
    try
    {
        getFileService().createFolder(str(below), true);
        FAIL() << "created below a file";
    }
    catch (const FolderCreationException& error)
    {
        EXPECT_EQ(error.getFileName(), str(below));
        // The outer exception names the requested folder and its reason names the level that
        // really failed. The outer one repeats the inner number, so callers that look only at the
        // number still see the cause.
        const auto* inner = dynamic_cast<const FolderCreationException*>(error.getReason());
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->getFileName(), str(folder / L"plain.txt\\sub"));
        EXPECT_NE(inner->getErrorNr(), 0u);
        EXPECT_EQ(error.getErrorNr(), inner->getErrorNr());
    }
}

TEST(FileServiceTest, FailedRecursiveRemovalNamesTheOuterFolder)
{
    TestFolder folder;
    const std::wstring tree = folder / L"tree";
    getFileService().createFolder(str(tree + L"\\sub"), true);
    writeFile(tree + L"\\sub\\busy.txt", "held");
    // The holder lets others read but not delete, so removing busy.txt fails for as long as this
    // handle is open.
    const HANDLE holder = CreateFileW((tree + L"\\sub\\busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    try
    {
        getFileService().removeFolder(str(tree), true);
        FAIL() << "removed a folder with a file in use";
    }
    catch (const FolderNotEmptyException& error)
    {
        EXPECT_EQ(error.getFileName(), str(tree));
        // The outer exception carries no system error of its own, hence 0. The cause is in the
        // reason, which names the file two levels down and not the folder sub between them.
        EXPECT_EQ(error.getErrorNr(), 0u);
        const auto* inner = dynamic_cast<const FileDeletionException*>(error.getReason());
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->getFileName(), str(tree + L"\\sub\\busy.txt"));
    }
    CloseHandle(holder);
    EXPECT_TRUE(exists(tree + L"\\sub\\busy.txt"));
}

TEST(FileServiceTest, RemoveFolderRefusesNonEmptyUnlessRecursive)
{
    TestFolder folder;
    const std::wstring tree = folder / L"tree";
    getFileService().createFolder(str(tree + L"\\sub\\deeper"), true);
    writeFile(tree + L"\\one.txt", "1");
    writeFile(tree + L"\\sub\\two.txt", "2");
    writeFile(tree + L"\\sub\\deeper\\three.txt", "3");
    try
    {
        // Without recursion the system itself refuses the folder, so its error number is passed on
        // here, unlike in the recursive failure above.
        getFileService().removeFolder(str(tree), false);
        FAIL() << "non-empty folder removed";
    }
    catch (const FolderNotEmptyException& error)
    {
        EXPECT_EQ(error.getErrorNr(), static_cast<std::uint32_t>(ERROR_DIR_NOT_EMPTY));
        EXPECT_EQ(error.getFileName(), str(tree));
    }
    // The refused call must not have removed anything, down to the deepest file.
    EXPECT_TRUE(exists(tree + L"\\sub\\deeper\\three.txt"));
    getFileService().removeFolder(str(tree), true);
    EXPECT_FALSE(exists(tree));
    // A folder that is already gone is an error too, also for a recursive removal.
    EXPECT_THROW(getFileService().removeFolder(str(tree), true), FileDeletionException);
}

// What the service's readers let others do: read, move aside and delete the file (a replacement), but not
// write it in place.
TEST(FileServiceTest, ReadersLetOthersReadAndReplace)
{
    TestFolder folder;
    const std::wstring file = folder / L"index.inf";
    writeFile(file, "old");
    // Another program reading with read sharing only (an indexer).
    const HANDLE other =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // The other program shares reading only, so this open succeeds only if the service asks for no
    // more than read access and shares reading in return.
    EXPECT_EQ(readAll(*getFileService().openSeqFile(str(file), FS::fileOpenRead, 0)), "old");
    CloseHandle(other);

    RefCntPtr<ISeqFileHandle> reader = getFileService().openSeqFile(str(file), FS::fileOpenRead, 0);
    // A second reader that lets only readers in, and a writer that replaces the file, both get in.
    const HANDLE second = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    // This handle does not share writing, so it can be opened only if the service's reader holds
    // no write access.
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
    // Moved aside (as a replacement does first) and deleted while it is read: the reader reads on.
    EXPECT_TRUE(MoveFileExW(file.c_str(), (folder / L"index.old").c_str(), 0)) << GetLastError();
    writeFile(file, "new");
    // The file's content stays until the last handle on it is closed, so the reader can still
    // finish with the old text while the new file has taken the name.
    EXPECT_TRUE(DeleteFileW((folder / L"index.old").c_str())) << GetLastError();
    EXPECT_EQ(readAll(*reader), "old");
    EXPECT_EQ(readFile(file), "new");
    // Nobody writes in place while it is read.
    reader = getFileService().openSeqFile(str(file), FS::fileOpenRead, 0);
    // The writer offers every kind of sharing itself, so the refusal can come only from what the
    // open reader permits.
    EXPECT_EQ(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// Files and folders with the read-only attribute go; one that stays for another reason keeps the attribute.
TEST(FileServiceTest, RemovalsClearTheReadOnlyAttribute)
{
    TestFolder folder;
    const std::wstring tree = folder / L"tree";
    getFileService().createFolder(str(tree + L"\\sub"), true);
    // The attribute is set on files at two levels and below on the folder sub, so the recursive
    // removal meets it on files as well as on a folder.
    for (const wchar_t* name : {L"\\ro.txt", L"\\sub\\ro.txt", L"\\single.txt"})
    {
        writeFile(tree + name, "ro");
        ASSERT_TRUE(SetFileAttributesW((tree + name).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    SetFileAttributesW((tree + L"\\sub").c_str(), FILE_ATTRIBUTE_READONLY);

    getFileService().remove(str(tree + L"\\single.txt"));
    EXPECT_FALSE(exists(tree + L"\\single.txt"));

    const std::wstring held = tree + L"\\held.txt";
    writeFile(held, "held");
    // The hidden attribute is set as well, to show that all attributes come back and not only the
    // read-only one.
    SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // Read back from the system and not taken from the call above, since the system may report
    // further attributes.
    const DWORD attributes = GetFileAttributesW(held.c_str());
    const HANDLE holder =
        CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    try
    {
        getFileService().remove(str(held));
        FAIL() << "removed a file in use";
    }
    catch (const FileDeletionException& error)
    {
        // A read-only file would be refused with access denied. The sharing violation shows that
        // the attribute was out of the way and the open handle was the obstacle.
        EXPECT_EQ(error.getErrorNr(), static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(GetFileAttributesW(held.c_str()), attributes);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    // The handle has to go first, or the recursive removal below would fail on the same file.
    CloseHandle(holder);

    getFileService().removeFolder(str(tree), true);
    EXPECT_FALSE(exists(tree));
}

TEST(FileServiceTest, CopyTreeMergesIntoTarget)
{
    TestFolder folder;
    const std::wstring source = folder / L"src";
    // The folder empty has no files in it, so it appears in the target only if folders are copied
    // for their own sake.
    getFileService().createFolder(str(source + L"\\inner\\empty"), true);
    writeFile(source + L"\\a.txt", "alpha");
    writeFile(source + L"\\inner\\b.txt", "beta");
    const std::wstring target = folder / L"dst";
    getFileService().createFolder(str(target), false);
    writeFile(target + L"\\a.txt", "old");
    writeFile(target + L"\\keep.txt", "kept");

    // The last argument is false, and a.txt in the target is still replaced. For a single file
    // false means that an existing target is refused, as a later test shows.
    getFileService().copy(str(source), str(target), false);
    EXPECT_EQ(readFile(target + L"\\a.txt"), "alpha");
    EXPECT_EQ(readFile(target + L"\\inner\\b.txt"), "beta");
    EXPECT_TRUE(exists(target + L"\\inner\\empty"));
    // Files that exist only in the target stay: the copy merges and does not make the target equal
    // to the source.
    EXPECT_EQ(readFile(target + L"\\keep.txt"), "kept");
    EXPECT_EQ(readFile(source + L"\\a.txt"), "alpha");
}

TEST(FileServiceTest, FailedTreeCopyNamesEveryLevel)
{
    TestFolder folder;
    const std::wstring source = folder / L"src";
    getFileService().createFolder(str(source + L"\\inner"), true);
    writeFile(source + L"\\inner\\b.txt", "beta");
    const std::wstring target = folder / L"dst";
    getFileService().createFolder(str(target), false);
    // A file that has the name of the folder to be created makes the copy fail one level down.
    writeFile(target + L"\\inner", "a file where the folder should go");
    try
    {
        getFileService().copy(str(source), str(target), true);
        FAIL() << "copied into a file";
    }
    catch (const FileIOError& error)
    {
        const std::string message = narrow(error.getMessage());
        const std::string innerLevel =
            "Copying directory '" + narrow(str(source)) + "\\inner' to '" + narrow(str(target)) + "\\inner'";
        // The closing quote follows directly after the folder's name, so this text is not found
        // inside the message of the inner level, where \inner comes first.
        const std::string outerLevel =
            "Copying directory '" + narrow(str(source)) + "' to '" + narrow(str(target)) + "'";
        const auto inner = message.find(innerLevel);
        const auto outer = message.find(outerLevel);
        ASSERT_NE(inner, std::string::npos) << message;
        ASSERT_NE(outer, std::string::npos) << message;
        // Where it happened comes first, the outer copy before the inner one, then the failure itself.
        EXPECT_EQ(outer, 0u) << message;
        EXPECT_LT(outer, inner);
        EXPECT_LT(inner, message.find("Unable to perform I/O operation on file: ")) << message;
    }
}

TEST(FileServiceTest, CopyMoveLinkAndRemoveFiles)
{
    TestFolder folder;
    const std::wstring a = folder / L"a.txt", b = folder / L"b.txt", c = folder / L"c.txt";
    writeFile(a, "first");
    getFileService().copy(str(a), str(b), false);
    EXPECT_EQ(readFile(b), "first");
    try
    {
        // With false an existing target is refused, and the error names the target and not the
        // source.
        getFileService().copy(str(a), str(b), false);
        FAIL();
    }
    catch (const FileIOError& error)
    {
        EXPECT_EQ(error.getFileName(), str(b));
    }
    writeFile(a, "second");
    getFileService().copy(str(a), str(b), true);
    EXPECT_EQ(readFile(b), "second");

    // Moving follows the same rule as copying. The source is still there afterwards, which the
    // next line relies on.
    EXPECT_THROW(getFileService().move(str(a), str(b), false), FileIOError);
    getFileService().move(str(a), str(c), false);
    EXPECT_FALSE(exists(a));
    writeFile(a, "third");
    getFileService().move(str(a), str(c), true);
    EXPECT_EQ(readFile(c), "third");

    // A hard link: the existing file stays, both names show one content.
    const std::wstring linked = folder / L"linked.txt";
    // The new name comes first and the existing file second.
    getFileService().link(str(linked), str(c), false);
    EXPECT_TRUE(exists(c));
    EXPECT_EQ(readFile(linked), "third");
    // The text is appended through one name and read through the other, which works only if both
    // stand for the same file.
    getFileService().openSeqFile(str(linked), FS::fileOpenWrite, FS::openAppend)->write("+", 1);
    EXPECT_EQ(readFile(c), "third+");
    try
    {
        getFileService().link(str(linked), str(b), false);
        FAIL() << "link over an existing name";
    }
    catch (const FileIOError& error)
    {
        // The error names the file to be linked to, although it is the other name that is taken.
        EXPECT_EQ(error.getFileName(), str(b));
    }
    // Replacing the link changes what the name stands for. It must not write through it, or c.txt
    // would lose its "third+".
    getFileService().link(str(linked), str(b), true);
    EXPECT_EQ(readFile(linked), "second");
    EXPECT_EQ(readFile(c), "third+");
    // No intermediate name may be left over from the replacement.
    EXPECT_FALSE(exists(linked + L".$lnk"));

    // Removing one of two names leaves the content reachable through the other.
    getFileService().remove(str(linked));
    EXPECT_FALSE(exists(linked));
    EXPECT_EQ(readFile(b), "second");
    try
    {
        getFileService().remove(str(linked));
        FAIL();
    }
    catch (const FileDeletionException& error)
    {
        EXPECT_EQ(error.getErrorNr(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    }
}

TEST(FileServiceTest, DirectoryListingAndPatterns)
{
    TestFolder folder;
    writeFile(folder / L"a.txt", "12345");
    writeFile(folder / L"b.log", "1");
    writeFile(folder / L"c.txt", "");
    getFileService().createFolder(str(folder / L"sub"), false);

    // Entries are collected in a set because the system does not promise an order. The name and
    // type are joined, so the folder appears as "sub:1" and the two dot entries have type 5.
    std::set<std::string> seen;
    RefCntPtr<IDirectoryIterator> all = getFileService().openDirectory(str(folder.path()));
    while (all->getNext())
    {
        const auto& entry = all->info();
        const std::string name = narrow(String(entry.name));
        seen.insert(name + ":" + std::to_string(entry.type));
        EXPECT_EQ(String(entry.folder), str(folder.path()));
        if (name == "a.txt")
        {
            EXPECT_EQ(all->size(), 5u);
            EXPECT_EQ(all->fullPath(), str(folder / L"a.txt"));
            EXPECT_EQ(all->access(), 3u);
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            // A FILETIME counts steps of 100 ns, so dividing by 10000 gives milliseconds and
            // dividing by 86400000 gives whole days. Subtracting 134774, the days between the
            // epochs of 1601 and 1970, gives days since 1970. The tolerance of one day covers a
            // run across midnight.
            const std::uint64_t ms =
                ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000;
            const std::uint64_t wholeDays = ms / 86400000;
            EXPECT_NEAR(all->time().days, static_cast<double>(wholeDays - 134774), 1.0);
        }
    }
    // Asking again after the end must keep answering false and not start over.
    EXPECT_FALSE(all->getNext());
    EXPECT_EQ(seen, (std::set<std::string>{".:5", "..:5", "a.txt:0", "b.log:0", "c.txt:0", "sub:1"}));

    // An empty folder lists its two dot entries and ends.
    RefCntPtr<IDirectoryIterator> empty = getFileService().openDirectory(str(folder / L"sub"));
    int dots = 0;
    while (empty->getNext())
    {
        EXPECT_EQ(empty->info().type, IDirectoryIterator::typeDots);
        ++dots;
    }
    EXPECT_EQ(dots, 2);
    RefCntPtr<IDirectoryIterator> again =
        all.get() ? getFileService().openDirectory(str(folder.path())) : all;
    // The loop does its work in the condition: it stops with the iterator standing on sub, the
    // entry that openFolder then opens. getNext has to come first, since info is read from the
    // entry it moved to.
    while (again->getNext() && narrow(String(again->info().name)) != "sub")
    {
    }
    RefCntPtr<IDirectoryIterator> inner = again->openFolder();
    EXPECT_TRUE(inner->getNext());
    EXPECT_EQ(String(inner->info().folder), str(folder / L"sub"));

    std::set<std::string> matches;
    // The returned iterator already stands on the first match, so the loop reads before it
    // advances. A plain while loop would lose that match.
    RefCntPtr<IDirectoryIterator> found = getFileService().getFileInfo(str(folder / L"*.txt"));
    do
    {
        matches.insert(narrow(found->fullPath()));
    } while (found->getNext());
    EXPECT_EQ(matches,
              (std::set<std::string>{narrow(str(folder / L"a.txt")), narrow(str(folder / L"c.txt"))}));

    try
    {
        getFileService().getFileInfo(str(folder / L"*.none"));
        FAIL();
    }
    catch (const FileOpenError& error)
    {
        // A pattern without a match raises the error for a missing file and does not return an
        // empty iterator.
        EXPECT_EQ(error.getErrorNr(), 2u);
    }
}

TEST(FileServiceTest, CanOpenFileKinds)
{
    TestFolder folder;
    // One name ends in capitals and one has no dot before bat. Both must count as executable, so
    // neither the case of the letters nor the dot matters.
    const std::wstring program = folder / L"x.EXE", script = folder / L"runbat", text = folder / L"notes.txt";
    for (const auto& name : {program, script, text})
        writeFile(name, "x");
    // Read-only: runnable, not writable.
    SetFileAttributesW(program.c_str(), FILE_ATTRIBUTE_READONLY);
    struct KindCase
    {
        std::wstring name;
        // The open modes double as questions here: can the file be opened this way, does it exist,
        // can it be run.
        unsigned int kind;
        bool expected;
    };
    const KindCase cases[] = {
        {program, FS::fileExists, true},
        {program, FS::fileOpenRead, true},
        {program, FS::fileOpenWrite, false},
        {program, FS::fileOpenReadWrite, false},
        {program, FS::fileExecutable, true},
        {script, FS::fileExecutable, true},
        {text, FS::fileExecutable, false},
        {text, FS::fileOpenReadWrite, true},
        {folder / L"missing.exe", FS::fileExecutable, false},
        {folder / L"missing.exe", FS::fileExists, false},
        {L"bat", FS::fileExecutable, false},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(getFileService().canOpenFile(str(c.name), c.kind), c.expected)
            << narrow(str(c.name)) << " kind " << c.kind;
    // Windows does not delete a file that has the read-only attribute, so it is cleared before the
    // test folder goes out of scope.
    SetFileAttributesW(program.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileServiceTest, TemporaryFiles)
{
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps test programs that run at the same time from sharing the
    // file.
    const std::wstring reusedName =
        std::wstring(temp) + L"corvane-reused-" + std::to_wstring(GetCurrentProcessId());
    // The old content shows that taking over an existing file empties it.
    writeFile(reusedName, "stale content");
    {
        // With false the given text is the file's name. With true, further down, it is the start
        // of a name that is made unique.
        RefCntPtr<TemporaryFile> reused = getFileService().createTempFile(
            str(L"corvane-reused-" + std::to_wstring(GetCurrentProcessId())), false);
        // The folder already ends in a separator; the name joins with another one.
        EXPECT_EQ(reused->getName(), str(std::wstring(temp, length) + L"\\corvane-reused-" +
                                         std::to_wstring(GetCurrentProcessId())));
        EXPECT_EQ(readFile(reusedName), "");
        reused->getStream()->write("new", 3);
        // The file is read while its stream is still open, so the written text must be visible at
        // once and the stream must let others read.
        EXPECT_EQ(readFile(reusedName), "new");
    }
    // Leaving the block drops the last reference, and that deletes the file.
    EXPECT_FALSE(exists(reusedName));

    std::wstring uniqueName;
    {
        RefCntPtr<TemporaryFile> unique = getFileService().createTempFile(L"cvt", true);
        // The name is copied out because the object that holds it is gone when the file's absence
        // is checked.
        uniqueName.assign(unique->getName().getData(), unique->getName().getLength());
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // name begins with the temporary folder and the prefix.
        EXPECT_EQ(uniqueName.rfind(std::wstring(temp) + L"cvt", 0), 0u);
        EXPECT_EQ(readFile(uniqueName), "");
        RefCntPtr<TemporaryFile> second = getFileService().createTempFile(L"cvt", true);
        EXPECT_NE(second->getName(), unique->getName());
    }
    EXPECT_FALSE(exists(uniqueName));

    // A file that cannot be deleted is reported by the release.
    RefCntPtr<TemporaryFile> held = getFileService().createTempFile(L"cvh", true);
    const std::wstring heldName(held->getName().getData(), held->getName().getLength());
    // The holder shares writing because the stream is already open for it, but not deleting, so
    // the deletion in release has to fail.
    const HANDLE holder = CreateFileW(heldName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THROW(held.release(), FileDeletionException);
    CloseHandle(holder);
    // The file is still there after the failed release, so the test removes it itself.
    EXPECT_TRUE(DeleteFileW(heldName.c_str()));
}

TEST(FileServiceTest, MappedViewsCoverTheFileAndTheRange)
{
    TestFolder folder;
    std::string content(200000, '\0');
    // The second term shifts the pattern over distance. With i * 7 alone the bytes would repeat
    // every 256, and a view that starts 65536 bytes too early would look right.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    writeFile(folder / L"m.bin", content);
    writeFile(folder / L"small.bin", std::string(5000, 's'));

    RefCntPtr<IMappedFile> small = getFileService().mapFile(str(folder / L"small.bin"), 1);
    const MappedView whole = small->map(1, false);
    // The view reports the 5000 bytes of the file, not the size rounded up to whole memory pages.
    EXPECT_EQ(whole.getSize(), 5000u);
    EXPECT_EQ(static_cast<const char*>(whole.getAddress())[4999], 's');

    // Declared outside the block so that it outlives the mapped file object it comes from.
    MappedView range;
    {
        RefCntPtr<IMappedFile> mapped = getFileService().mapFile(str(folder / L"m.bin"), 2);
        // Windows maps only from multiples of its allocation granularity, usually 65536, and 70001
        // is 4465 beyond that. The view must still give the address and offset that were asked
        // for.
        range = mapped->map(70001, 1000, 3, false);
    }
    // The view keeps its file alive.
    EXPECT_EQ(range.getSize(), 1000u);
    EXPECT_EQ(range.getOffset(), 70001u);
    EXPECT_EQ(std::string(static_cast<const char*>(range.getAddress()), 1000), content.substr(70001, 1000));
    // A write through the view has to reach the file itself, and the last check of it reads the
    // changed byte from disk.
    static_cast<char*>(range.getAddress())[0] = 'Z';
    // Assigning an empty view gives up the old one, so the file is no longer held when it is read
    // back.
    range = MappedView();
    EXPECT_EQ(readFile(folder / L"m.bin")[70001], 'Z');

    try
    {
        // A missing file is reported when it is mapped, with the same exception class as a failed
        // open, and not later when a view is taken.
        getFileService().mapFile(str(folder / L"none.bin"), 1);
        FAIL();
    }
    catch (const FileOpenError& error)
    {
        EXPECT_EQ(error.getErrorNr(), 2u);
    }
}
