// The installer's error types: exact texts, reasons, copies thrown as their own type.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/core/ErrorMessageException.h"
#include "setup/installer/InstallerExceptions.h"
#include "setup/installer/tests/InstallerTestSupport.h"

using namespace Corvane;
using namespace TrmSetup;
using TrmSetupTest::utf8;

namespace
{

// Shared by every error built below. The expected texts contain no location, so getMessage() must
// leave it out.
const CodeLocation here = CORVANE_LOC("TrmSetupTest::raise");

struct TextCase
{
    const char* name;
    std::function<String()> render;
    const char* expected;
};

// E is named by the caller and A is deduced from the argument, so the cases spell out String(...)
// or std::uint32_t(...) to fix the type that reaches the constructor.
template <class E, class A> std::function<String()> message(A arg)
{
    // The argument is captured by value because the function runs later, in the test's loop, when
    // the parameter is gone.
    return [arg] { return E(here, arg).getMessage(); };
}

TEST(InstallerExceptions, RenderTheirExactTexts)
{
    // The codes pin signedness: a script's exit code is signed, so -1 prints as -1, while the
    // administration code is unsigned. 3221225477 is above 2147483647 and would print as
    // -1073741819 if it passed through a signed 32-bit integer.
    const TextCase cases[] = {
        {"cannot install", message<packageCannotBeInstalledException>(String(L"tool (>= 2)")),
         "Cannot install package 'tool (>= 2)' - there is no way how to solve dependencies"},
        {"cannot uninstall", message<packageCannotBeUninstalledException>(String(L"lib")),
         "Cannot uninstall package 'lib' - there is no way how to solve dependencies"},
        {"script exit code",
         message<exceptionScriptErrorCode>(
             VarArg<String, String, std::int32_t>(String(L"tool 1.0"), String(L"setup.bat"), 5)),
         "Cannot install package 'tool 1.0' script 'setup.bat' has exited with code 5"},
        {"negative exit code",
         message<exceptionScriptErrorCode>(
             VarArg<String, String, std::int32_t>(String(L"a 2"), String(L"uninstallScript"), -1)),
         "Cannot install package 'a 2' script 'uninstallScript' has exited with code -1"},
        {"failed to install", message<failedToInstallPackageException>(String(L"tool 1.0")),
         "Cannot install package 'tool 1.0'"},
        {"admin tasks", message<errorWhileRunningAdminTasks>(std::uint32_t(1)),
         "Failed to execute administration tasks - error code '1'"},
        {"admin tasks large code", message<errorWhileRunningAdminTasks>(std::uint32_t(3221225477u)),
         "Failed to execute administration tasks - error code '3221225477'"},
        {"size mismatch", message<errorPackageDownloadSizeMismatch>(String(L"http://h/a.zip")),
         "Package size mismatch (probably not downloaded complete): http://h/a.zip"},
        {"integrity mismatch", message<errorPackageDownloadIntegrityMismatch>(String(L"\\\\srv\\r\\é.zip")),
         "Package integrity mismatch (probably has been changed): \\\\srv\\r\\é.zip"},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one
    // failed.
    for (const TextCase& c : cases)
        EXPECT_EQ(utf8(c.render()), c.expected) << c.name;
}

TEST(InstallerExceptions, ReasonsAreJoinedWithBecause)
{
    const ErrorMessageException inner(here, String(L"disk full"));
    const exceptionScriptErrorCode middle =
        exceptionScriptErrorCode(here,
                                 VarArg<String, String, std::int32_t>(String(L"b 1"), String(L"i.bat"), 3))
        << inner;
    // The chain is built from the inside out: middle already carries inner, so attaching middle
    // alone brings in both causes.
    const failedToInstallPackageException outer = failedToInstallPackageException(here, String(L"b 1"))
                                                  << middle;
    // Each level that has a cause ends in ", because:" and a CRLF; "disk full", the innermost, has
    // none and ends the text.
    EXPECT_EQ(
        utf8(outer.getMessage()),
        "Cannot install package 'b 1', because:\r\nCannot install package 'b 1' script 'i.bat' has exited "
        "with code 3, because:\r\ndisk full");
}

TEST(InstallerExceptions, StoredCopiesAreThrownAsTheirOwnType)
{
    const errorPackageDownloadSizeMismatch original(here, String(L"http://h/x"));
    // Held through the base type on purpose: a plain throw of *stored would slice it to Exception,
    // and the first handler below would not match.
    std::unique_ptr<Exception> stored(original.clone());
    // Stays false if throwCopy() returns without throwing, so that fails the test too.
    bool ownType = false;
    try
    {
        stored->throwCopy();
    }
    catch (const errorPackageDownloadSizeMismatch& e)
    {
        // Reading the argument back shows that it survived both the clone and the throw.
        ownType = utf8(e.getArg()) == "http://h/x";
    }
    EXPECT_TRUE(ownType);

    bool asException = false;
    try
    {
        // The same stored object is thrown again, so an earlier throw must leave it unchanged.
        stored->throwCopy();
    }
    catch (const Exception& e)
    {
        asException =
            utf8(e.getMessage()) == "Package size mismatch (probably not downloaded complete): http://h/x";
    }
    EXPECT_TRUE(asException);

    bool asStd = false;
    try
    {
        stored->throwCopy();
    }
    catch (const std::exception& e)
    {
        // Only a fragment is searched for, which leaves the rest of what() open.
        asStd = std::string(e.what()).find("Package size mismatch") != std::string::npos;
    }
    EXPECT_TRUE(asStd);
}

} // namespace
