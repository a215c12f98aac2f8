/*
 * Checks the file exceptions: their message text, error number, location, cloning and rethrowing,
 * and the bases they can be caught by. A table of small functions raises one class per row, and a
 * single handler for FileIOException compares each of them with a prefix followed by the system's
 * text for the same number. One test takes its exception from a real failed open, so that the file
 * service's own location and message are covered too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "FileTestFolder.h"
#include "framework/core/UnsupportedFeature.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;
using CorvaneTest::narrow;
using CorvaneTest::systemText;

namespace
{

// The rows of the message table share this location, so the handler can compare the function name
// with one fixed string.
const CodeLocation here = CORVANE_LOC("Corvane::Test::raise");

struct MessageCase
{
    const char* name;
    // The throw is wrapped in a function so that the loop can raise a different class per row and
    // still catch through one base.
    std::function<void()> raise;
    std::string prefix; // followed by "Error nr: <n> - <system text>"
    DWORD error;
};

} // namespace

TEST(FileExceptionsTest, MessagesNameTheFileThenTheSystemError)
{
    // The io row, for example, must read "Unable to perform I/O operation on file: 'b.bin',
    // because: Error nr: 5 - " and then the system text. The plain row has an empty prefix, so its
    // message starts directly with "Error nr: 3".
    const MessageCase cases[] = {
        {"open", [] { throw FileOpenError(here, 2, String(L"a.txt")); },
         "Failed to open file: 'a.txt', because: ", 2},
        {"io", [] { throw FileIOError(here, 5, String(L"b.bin")); },
         "Unable to perform I/O operation on file: 'b.bin', because: ", 5},
        {"msg",
         [] {
             // The name hidden.txt is missing from the expected prefix: this class shows the given
             // text in place of the name, but the name can still be asked for.
             throw FileMsgException(here, 32, String(L"hidden.txt"), String(L"Cannot create/overwrite file"));
         },
         "Cannot create/overwrite file: ", 32},
        {"folder", [] { throw FolderCreationException(here, 183, String(L"C:\\x")); },
         "Cannot create folder 'C:\\x', because: ", 183},
        {"delete", [] { throw FileDeletionException(here, 5, String(L"c.txt")); },
         "File or folder 'c.txt' cannot be deleted: ", 5},
        {"notEmpty", [] { throw FolderNotEmptyException(here, 145, String(L"d")); },
         "Folder 'd' is not empty, cannot be deleted. ", 145},
        {"plain", [] { throw FileIOException(here, 3, String(L"e")); }, "", 3},
    };
    for (const MessageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.raise();
            FAIL() << "nothing raised";
        }
        catch (const FileIOException& error)
        {
            EXPECT_EQ(narrow(error.getOwnMessage()),
                      c.prefix + "Error nr: " + std::to_string(c.error) + " - " + systemText(c.error));
            EXPECT_EQ(error.getErrorNr(), c.error);
            EXPECT_STREQ(error.getLocation().function, "Corvane::Test::raise");
            // A clone keeps the number, the name and the text.
            std::unique_ptr<Exception> copy(error.clone());
            EXPECT_EQ(narrow(copy->getOwnMessage()), narrow(error.getOwnMessage()));
            // The cast to a reference throws std::bad_cast if the clone is not a FileIOException,
            // so a clone cut down to a base fails here.
            EXPECT_EQ(dynamic_cast<FileIOException&>(*copy).getFileName(), error.getFileName());
        }
    }
}

TEST(FileExceptionsTest, MissingFileOpenRendersErrorTwoWithTheName)
{
    try
    {
        // The name is relative, so the test relies on the current folder having no such file.
        getFileService().openSeqFile(L"no-such-file-here.txt", WindowsFileService::fileOpenRead, 0);
        FAIL() << "opened a missing file";
    }
    catch (const FileOpenError& error)
    {
        EXPECT_EQ(narrow(error.getOwnMessage()),
                  "Failed to open file: 'no-such-file-here.txt', because: Error nr: 2 - " + systemText(2));
        EXPECT_STREQ(error.getLocation().function, "Corvane::WindowsFileService::openSeqFile");
    }
}

TEST(FileExceptionsTest, FolderNotEmptyIsCaughtByEveryBase)
{
    // Every base needs a try of its own, because only the first matching handler of a try runs. If
    // a base were lost, the exception would leave the function and fail the test.
    const std::function<bool()> handlers[] = {
        []
        {
            try
            {
                throw FolderNotEmptyException(here, 145, String(L"f"));
            }
            catch (const FileDeletionException&)
            {
                return true;
            }
        },
        []
        {
            try
            {
                throw FolderNotEmptyException(here, 145, String(L"f"));
            }
            catch (const FileIOException&)
            {
                return true;
            }
        },
        []
        {
            try
            {
                throw FolderNotEmptyException(here, 145, String(L"f"));
            }
            catch (const IOException&)
            {
                return true;
            }
        },
        []
        {
            try
            {
                throw FolderNotEmptyException(here, 145, String(L"f"));
            }
            catch (const ErrNoException&)
            {
                return true;
            }
        },
        []
        {
            try
            {
                throw FolderNotEmptyException(here, 145, String(L"f"));
            }
            catch (const Exception&)
            {
                return true;
            }
        },
    };
    for (const auto& handler : handlers)
        EXPECT_TRUE(handler());
}

TEST(FileExceptionsTest, ThrowCopyRaisesTheSameClass)
{
    const FileMsgException original(here, 5, String(L"x"), String(L"Mapping failed"));
    try
    {
        // The call goes through the object, not a throw expression, so reaching the handler shows
        // that the copy kept the derived class with its text.
        original.throwCopy();
    }
    catch (const FileMsgException& copy)
    {
        EXPECT_EQ(narrow(copy.getText()), "Mapping failed");
        EXPECT_EQ(narrow(copy.getFileName()), "x");
        EXPECT_EQ(copy.getErrorNr(), 5u);
    }
}

TEST(FileExceptionsTest, StaticDescriptions)
{
    const FileOpenError open(here, 2, String(L"a"));
    EXPECT_STREQ(
        open.getStaticDesc(),
        "Exception is thrown, when request to an operation with file is rejected by the operation system. "
        "Error code and filename is stored with this exception");
    // The qualified name switches off virtual dispatch, so the base's own description is read from
    // an object whose class overrides it.
    EXPECT_STREQ(static_cast<const IOException&>(open).IOException::getStaticDesc(),
                 "This base exception describes all input output problems");
}
