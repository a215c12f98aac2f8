// Programs started through the framework's entry: command line, handles, exit codes and the error report.
#include <gtest/gtest.h>

#include <string>

#include "ChildRun.h"

namespace
{

// Each test launches a helper program through ChildRun::run and compares its exit code, standard
// output and standard error with fixed text. The finished flag is asserted first, because the
// other results mean nothing for a run that did not end. FailureCase rows feed one parameterised
// body, so another way of failing needs a row in the table and a mode that failingapp understands.
TEST(StartAppTest, ProgramReadsItsCommandLineThroughTheIterator)
{
    const ChildRun::Result r = ChildRun::run(L"cmdlineapp", L"-abc -Tdir -T dir - -- --long plain -T");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3u) << r.err;
    const std::string expected = "earlier before\n"
                                 "inherit 0 0 0\n";
    // The head and the tail of the output are compared exactly, while the line between them holds
    // the program's path, which differs by machine, so just its end is searched for.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_NE(r.out.find("cmdlineapp.exe\n"), std::string::npos) << r.out;
    // "-abc" splits into three short items, and T takes its value either attached ("-Tdir") or
    // from the next argument ("-T dir"). A lone "-" is plain, "--" is a long item with an empty
    // name, and the last "-T" has no value left, which raises the iterator's error.
    const std::string items =
        "short a\n"
        "short b\n"
        "short c\n"
        "short T value dir\n"
        "short T value dir\n"
        "plain [-]\n"
        "long []\n"
        "long [long]\n"
        "plain [plain]\n"
        "error Iterator has no more objects of given type: 'class Corvane::ConstStringT<wchar_t>'\n"
        "earlier after\n";
    // Without this check the unsigned subtraction below would wrap on output shorter than the
    // expected tail.
    ASSERT_GE(r.out.size(), items.size());
    EXPECT_EQ(r.out.substr(r.out.size() - items.size()), items);
}

TEST(StartAppTest, ProgramWithoutItemsEndsCleanly)
{
    const ChildRun::Result r = ChildRun::run(L"cmdlineapp", L"");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.err, "");
}

struct FailureCase
{
    const wchar_t* mode;
    DWORD exitCode;
    const char* report; // what the exception window shows, on standard error without a display
    const char* reportEnd = "";
};

class StartAppFailureTest : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(StartAppFailureTest, EscapingErrorGivesExitCodeAndReport)
{
    const FailureCase& c = GetParam();
    const ChildRun::Result r = ChildRun::run(L"failingapp", c.mode, 60000);
    ASSERT_TRUE(r.finished) << "hung";
    EXPECT_EQ(r.exitCode, c.exitCode);
    // The position is kept so that reportEnd is looked for after the report, skipping the
    // function's parameter list and whatever else stands between the two.
    const std::size_t at = r.err.find(c.report);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reportEnd, at), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartAppFailureTest,
    ::testing::Values(
        FailureCase{
            L"framework", 0xFFFFFFFFu, "Broken on purpose\r\n\r\n-----\r\nFailingApp::start(",
            "): Exception: Broken on purpose (class Corvane::ErrorMessageException, FailingApp::start)\r\n"},
        FailureCase{
            L"std", 0xFFFFFFFFu,
            "standard failure (class std::runtime_error)\r\n\r\n-----\r\nCorvane::AppBase::handleException("},
        FailureCase{L"other", 0xFFFFFFFFu, "Unknown exception (not std::exception)\r\n\r\n-----\r\n"},
        FailureCase{L"onexception", 0xFFFFFFFFu,
                    "The handler failed too\r\n\r\n-----\r\nFailingApp::onException("},
        FailureCase{L"exitcode", 7u, "no exit code yet (class std::runtime_error)\r\n"}));

TEST(StartAppTest, ProgramWithoutApplicationReportsIt)
{
    const ChildRun::Result r = ChildRun::run(L"noapp", L"x");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0xFFFFFFFFu);
    // Location and message are searched for separately, so the text between them is not fixed by
    // the test.
    EXPECT_NE(r.err.find("Corvane::AppBase::getCurrentApp("), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("No current application. You have to declare at least one object that extends App class "
                   "(class Corvane::NoCurrentApplicationException"),
        std::string::npos)
        << r.err;
}

} // namespace
