// Log records: line layout, levels and thresholds, nesting depth, UTF-8, hidden URL credentials, write
// failures; and through a child program the default output on standard error, thread names and records
// made after the output is gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/MemFile.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/RefCntPtr.h"
#include "framework/core/String.h"
#include "framework/platform/LogFormatter.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/StdLogOutput.h"

using namespace Corvane;

namespace
{

// The output of every formatter of this program: lines go to a memory stream only.
StdLogOutput& testOutput()
{
    static StdLogOutput output;
    return output;
}

ILogOutput& getTestOutput()
{
    return testOutput();
}

// Before any formatter exists (formatters copy the hook when they are made).
const bool hookSet = (setLogOutputProvider(&getTestOutput), true);

// A stream that takes nothing.
class RefusingStream : public ISeqFileHandle
{
public:
    std::size_t read(void*, std::size_t) override { return 0; }
    std::size_t write(const void*, std::size_t) override { return 0; }
    std::size_t peek(void*, std::size_t) override { return 0; }
    bool canRead() override { return false; }
    bool canWrite() override { return true; }
    void flush() override {}
    bool dataReady() override { return false; }
};

class LogTest : public ::testing::Test
{
protected:
    ~LogTest() noexcept override {}
    void SetUp() override
    {
        memory = new MemFile<>();
        stream = RefCntPtr<ISeqFileHandle>(memory);
        testOutput().setEcho(false);
        testOutput().setLogStream(stream);
        for (std::int32_t level = 0; level < 8; ++level)
            testOutput().setLevel(level, 0xFFFFFFFFu);
    }
    void TearDown() override { testOutput().setLogStream(RefCntPtr<ISeqFileHandle>()); }

    std::string text() const
    {
        return std::string(reinterpret_cast<const char*>(memory->getData()),
                           static_cast<std::size_t>(memory->size()));
    }
    // The lines written so far, without their CR LF.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        const std::string all = text();
        std::size_t pos = 0;
        while (pos < all.size())
        {
            const std::size_t end = all.find("\r\n", pos);
            result.push_back(all.substr(pos, end - pos));
            pos = end == std::string::npos ? all.size() : end + 2;
        }
        return result;
    }

    MemFile<>* memory = nullptr;
    RefCntPtr<ISeqFileHandle> stream;
};

const std::regex linePattern(
    R"(^(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) (.)(\d{3,}): \[([^\]]*)\] (.*) \((.*):(-?\d+)\)$)");

struct Line
{
    bool ok = false;
    std::string letter, depth, thread, message, function, line;
};

Line parse(const std::string& text)
{
    Line l;
    std::smatch m;
    if (!std::regex_match(text, m, linePattern))
        return l;
    l.ok = true;
    l.letter = m[7];
    l.depth = m[8];
    l.thread = m[9];
    l.message = m[10];
    l.function = m[11];
    l.line = m[12];
    return l;
}

void nestedRecord(int levels)
{
    LogObject log(CORVANE_LOC("LogTest::nested"));
    if (levels > 1)
        nestedRecord(levels - 1);
    else
        log.info("deep");
}

} // namespace

TEST_F(LogTest, LineLayout)
{
    SYSTEMTIME before;
    GetLocalTime(&before);
    int line = 0;
    {
        LogObject log(CORVANE_LOC("TrmSetup::TrmSetup_t::mergeSourceList"));
        line = __LINE__ + 1;
        log.at(line).warning("Unable to read source list: %1") << String(L"gone \u00fc\u20ac");
    }
    const std::string all = text();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u) << all;
    const Line l = parse(got[0]);
    ASSERT_TRUE(l.ok) << got[0];
    EXPECT_EQ(l.letter, "W");
    EXPECT_EQ(l.depth, "001");
    EXPECT_EQ(l.thread, "main");
    EXPECT_EQ(l.message, "Unable to read source list: gone \xc3\xbc\xe2\x82\xac");
    EXPECT_EQ(l.function, "TrmSetup::TrmSetup_t::mergeSourceList");
    EXPECT_EQ(l.line, std::to_string(line));
    char date[16];
    std::snprintf(date, sizeof date, "%04u/%02u/%02u ", before.wYear, before.wMonth, before.wDay);
    EXPECT_EQ(got[0].substr(0, 11), date);
}

TEST_F(LogTest, LettersOfEveryLevel)
{
    {
        LogObject log(CORVANE_LOC("LogTest::levels"));
        log.fatal("f");
        log.error("e");
        log.warning("w");
        log.feed(logNote, "n", 1);
        log.feed(logProgress, "p", 1);
        log.info("i");
        log.debug("d");
        log.debug(L"wide %1", 7) << 5;
    }
    const CodeLocation site{"LogTest::direct", 9, "LogTest::direct"};
    testOutput().writeRecord(ConstStringT<wchar_t>(L"main"), 0, 1, ConstStringT<wchar_t>(L"zero"), &site);
    testOutput().writeRecord(ConstStringT<wchar_t>(L"main"), 8, 1, ConstStringT<wchar_t>(L"eight"), &site);
    const std::vector<std::string> got = lines();
    const char* expected[] = {"F", "E", "W", "N", "P", "I", "D", "D", "?", "?"};
    ASSERT_EQ(got.size(), 10u) << text();
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(parse(got[i]).letter, expected[i]) << got[i];
    EXPECT_EQ(parse(got[7]).message, "wide 5");
}

TEST_F(LogTest, DepthCountsTheLivingContexts)
{
    {
        LogObject outer(CORVANE_LOC("LogTest::outer"));
        outer.info("top");
        nestedRecord(1);
        outer.info("back");
    }
    nestedRecord(1000);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(parse(got[0]).depth, "001");
    EXPECT_EQ(parse(got[1]).depth, "002");
    EXPECT_EQ(parse(got[2]).depth, "001");
    EXPECT_EQ(parse(got[3]).depth, "1000");
}

TEST_F(LogTest, ThresholdsByLevelAndDepth)
{
    int evaluated = 0;
    auto count = [&evaluated] { return ++evaluated; };
    testOutput().setLevel(logWarning, 0);
    testOutput().setLevel(logInfo, 1);
    {
        LogObject log(CORVANE_LOC("LogTest::thresholds"));
        log.warning("silenced %1") << count();
        log.info("kept at depth 1");
        {
            LogObject inner(CORVANE_LOC("LogTest::inner"));
            inner.info("dropped at depth 2 %1") << count();
            inner.error("errors still pass");
        }
    }
    EXPECT_EQ(evaluated, 2);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 2u) << text();
    EXPECT_EQ(parse(got[0]).message, "kept at depth 1");
    EXPECT_EQ(parse(got[1]).message, "errors still pass");
    EXPECT_FALSE(testOutput().isEnabled(logWarning, 1));
    EXPECT_TRUE(testOutput().isEnabled(logInfo, 1));
    EXPECT_FALSE(testOutput().isEnabled(logInfo, 2));
}

TEST_F(LogTest, NewlinesInThePattern)
{
    {
        LogObject log(CORVANE_LOC("LogTest::newlines"));
        log.info("two\nlines");
        log.info("ends\n");
    }
    EXPECT_NE(text().find("two\r\nlines (LogTest::newlines:"), std::string::npos) << text();
    EXPECT_NE(text().find("ends\r\n (LogTest::newlines:"), std::string::npos) << text();
}

TEST_F(LogTest, UrlCredentialsNeverReachTheLog)
{
    {
        LogObject log(CORVANE_LOC("LogTest::download"));
        log.info("Downloading %1 from %2")
            << "a.zip" << String(L"https://user:secret@example.com/repo/a.zip");
    }
    EXPECT_NE(text().find("from https://***@example.com/repo/a.zip"), std::string::npos) << text();
    EXPECT_EQ(text().find("secret"), std::string::npos);
}

TEST_F(LogTest, ALineThatIsNotTakenRaises)
{
    testOutput().setLogStream(RefCntPtr<ISeqFileHandle>(new RefusingStream()));
    LogObject log(CORVANE_LOC("LogTest::failing"));
    EXPECT_THROW(log.error("lost"), WriteIteratorNoSpace);

    // While another error unwinds, the failed record is dropped and the first error arrives.
    struct LogsWhenDestroyed
    {
        ~LogsWhenDestroyed() noexcept(false)
        {
            LogObject inner(CORVANE_LOC("LogTest::unwinding"));
            inner.error("during unwinding");
        }
    };
    try
    {
        LogsWhenDestroyed guard;
        throw std::runtime_error("first");
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "first");
    }

    // The lock was released: the next record is written.
    testOutput().setLogStream(stream);
    log.error("written");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(parse(lines()[0]).message, "written");
}

TEST(LogChildTest, StandardErrorThreadNamesAndRecordsAfterTheOutput)
{
    const ChildRun::Result result = ChildRun::run(L"logchild", L"");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.out.find("static done\r\n"), std::string::npos) << result.out;
    const std::size_t idAt = result.out.find("thread ");
    ASSERT_NE(idAt, std::string::npos) << result.out;
    const std::string threadId = result.out.substr(idAt + 7, result.out.find("\r\n", idAt) - idAt - 7);

    std::vector<Line> got;
    std::size_t pos = 0;
    while (pos < result.err.size())
    {
        const std::size_t end = result.err.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        got.push_back(parse(result.err.substr(pos, end - pos)));
        EXPECT_TRUE(got.back().ok) << result.err.substr(pos, end - pos);
        pos = end + 2;
    }
    ASSERT_EQ(got.size(), 4u) << result.err;
    EXPECT_EQ(got[0].message, "first 1 of 2");
    EXPECT_EQ(got[0].thread, "main");
    EXPECT_EQ(got[1].message, "nested \xc3\xbc\xe2\x82\xac arg");
    EXPECT_EQ(got[1].depth, "002");
    EXPECT_EQ(got[2].message, "from thread");
    EXPECT_EQ(got[2].thread, threadId);
    EXPECT_EQ(got[2].depth, "001");
    EXPECT_EQ(got[3].message, "after the thread");
    EXPECT_EQ(got[3].thread, "main");
    EXPECT_EQ(result.err.find("after the output"), std::string::npos);
}

TEST(LogChildTest, RecordsAfterTheOutputIsDestroyedAreDropped)
{
    const ChildRun::Result result = ChildRun::run(L"logchild", L"cleanup");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.out.find("cleanup done\r\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("after the thread"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("after the clean-up"), std::string::npos) << result.err;
}

TEST(LogChildTest, LinesOfConcurrentThreadsStayWhole)
{
    const ChildRun::Result result = ChildRun::run(L"logchild", L"race");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    std::map<std::string, int> perThread;
    std::size_t pos = 0;
    while (pos < result.err.size())
    {
        const std::size_t end = result.err.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const Line l = parse(result.err.substr(pos, end - pos));
        ASSERT_TRUE(l.ok) << result.err.substr(pos, end - pos);
        ++perThread[l.thread];
        pos = end + 2;
    }
    ASSERT_EQ(perThread.size(), 3u);
    for (const auto& [name, count] : perThread)
        EXPECT_EQ(count, 200) << name;
    EXPECT_EQ(perThread.count("main"), 1u);
}
