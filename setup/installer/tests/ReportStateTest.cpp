// Progress lines of option p: step lines with the overall fraction, state lines with code and text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "framework/core/tests/MemoryStreamForTests.h"
#include "framework/platform/ProgressMonitor.h"
#include "setup/installer/ReportState_t.h"

using namespace Corvane;
using namespace TrmSetup;

namespace
{

// The lines written, without their CR LF; the text must end with a line end.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    // The search resumes behind each CR LF, so an empty line between two others is kept as an
    // empty string. Empty text gives no lines and passes the check below, since both sides are 0.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from))
    {
        out.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    EXPECT_EQ(from, text.size()) << "text after the last line end: " << text.substr(from);
    return out;
}

// Checks the form first, a plus sign, then digits or points, then an optional exponent, and reads
// the number from behind the plus. A mismatch is reported but does not stop the test, so a value
// still comes back.
double fraction(const std::string& line)
{
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\+[0-9.]+([eE][-+]?[0-9]+)?)"))) << line;
    return std::strtod(line.c_str() + 1, nullptr);
}

class ReportStateTest : public ::testing::Test
{
protected:
    ~ReportStateTest() noexcept override {}

    // The raw pointer lets tests read what was written, while the handle below holds the
    // reference. It must be declared first, because members are initialised in this order.
    CorvaneTest::MemoryStream* stream = new CorvaneTest::MemoryStream();
    RefCntPtr<ISeqFileHandle> handle{stream};
};

TEST_F(ReportStateTest, StateLinesCarryCodeAndTextInUtf8)
{
    {
        ReportState_t report(handle);
        ProgressMonitor::Action action(3);
        action.setDescription(&progressWait, nullptr);
        action.setDescription(&progressInstall, L"tool");
        action.setDescription(&progressInstall, L"Bibliothèque ✓");
        action.setDescription(&progressUpdate, L"12");
    }
    // The scope has closed by now, the action first and then the report. A null text leaves the
    // bare letter, and the check mark takes three UTF-8 bytes.
    EXPECT_EQ(stream->written, "W\r\nItool\r\nIBiblioth\xC3\xA8que \xE2\x9C\x93\r\nM12\r\n");
}

TEST_F(ReportStateTest, StepLinesCarryTheFractionOfAllOpenActions)
{
    {
        ReportState_t report(handle);
        ProgressMonitor::Action outer(4);
        outer.setDescription(&progressDownload, L"a");
        outer.nextStep();
        outer.nextStep(); // step 2 of 4 is under way: [0.25, 0.5]
        ProgressMonitor::Action inner(10);
        for (int i = 0; i < 10; ++i)
            inner.nextStep();
    }
    const std::vector<std::string> out = lines(stream->written);
    // Asserted, not just expected, because the fixed indexes below need these lines to exist.
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out[0], "Da");
    EXPECT_NEAR(fraction(out[1]), 0.25, 1e-6);
    double last = 0.25;
    std::size_t insideInner = 0;
    for (std::size_t i = 2; i < out.size(); ++i)
    {
        const double f = fraction(out[i]);
        EXPECT_GE(f, last - 1e-6) << i;
        last = f;
        // Each inner step is worth 0.25 / 10 = 0.025 of the whole, so its ends run 0.275, 0.3 and
        // so on to 0.5. A line that repeats the start, 0.25, is not counted.
        if (f > 0.25 && f < 0.5 + 1e-6)
            ++insideInner;
    }
    EXPECT_GE(insideInner, 9u);
    EXPECT_NEAR(last, 0.5, 1e-6);
}

TEST_F(ReportStateTest, SmallFractionsUseTheFormattersExponentForm)
{
    {
        ReportState_t report(handle);
        ProgressMonitor::Action wait(100);
        wait.setDescription(&progressWait, nullptr);
        wait.nextStep();
        wait.nextStep();
        wait.nextStep();
    }
    const std::vector<std::string> out = lines(stream->written);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "W");
    EXPECT_NE(out[1].find_first_of("eE"), std::string::npos)
        << out[1]; // the float nearest to 0.01 is below 0.01
    EXPECT_NEAR(fraction(out[1]), 0.01, 1e-6);
    EXPECT_NEAR(fraction(out[2]), 0.02, 1e-6);
    EXPECT_NEAR(fraction(out[3]), 0.03, 1e-6);
}

TEST_F(ReportStateTest, OnlyWhileItExists)
{
    {
        ReportState_t report(handle);
        EXPECT_EQ(ProgressMonitor::getCurrent(), &report);
    }
    EXPECT_EQ(ProgressMonitor::getCurrent(), nullptr);
    // With no current monitor these calls must still work, and nothing may reach the stream, which
    // the fixture's handle keeps alive.
    ProgressMonitor::Action action(2);
    action.setDescription(&progressInstall, L"x");
    action.nextStep();
    action.nextStep();
    EXPECT_EQ(stream->written, "");
}

} // namespace
