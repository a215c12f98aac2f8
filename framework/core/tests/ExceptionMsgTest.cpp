// Message builder and its argument sink: pieces, copies of a sink, options, and a sink that meets an error.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/core/ExceptionMsg.h"
#include "framework/core/ExceptionMsgImpl.h"
#include "framework/core/NullPointerException.h"
#include "framework/core/String.h"

using namespace Corvane;

namespace
{

std::wstring text(const ExceptionMsgImpl<2048>& b)
{
    const String s = b.getText();
    return std::wstring(s.getData() ? s.getData() : L"", s.getLength());
}

// Counts flushes and can fail them.
class SpyMsg : public ExceptionMsgImpl<256>
{
public:
    int flushes = 0;
    bool failFlush = false;
    ExceptionMsg& flush() override
    {
        // Counted before the failure, so a flush that raises is counted too.
        ++flushes;
        if (failFlush)
            throw std::runtime_error("flush failed");
        return ExceptionMsgImpl<256>::flush();
    }
};

// The int result only lets the call stand where an argument is expected; it never returns.
int failingArgument()
{
    throw std::logic_error("argument failed");
}

} // namespace

TEST(ExceptionMsgTest, LastCopyOfSinkRendersOnce)
{
    SpyMsg msg;
    {
        auto first = msg.setPattern(L"%1-%2");
        {
            // Both sinks feed the same message, so the 1 given to the copy takes the place of %1
            // and the 2 given to the first that of %2. Destroying the copy must not render, or the
            // text would come out before its second argument.
            _intr::ExceptionMsgSink second(first);
            second << 1;
        }
        EXPECT_EQ(msg.flushes, 0);
        first << 2;
    }
    EXPECT_EQ(msg.flushes, 1);
    EXPECT_EQ(std::wstring(msg.getView().getData(), msg.getView().getLength()), L"1-2");
}

TEST(ExceptionMsgTest, PiecesAppendAndPatternStays)
{
    ExceptionMsgImpl<2048> b;
    // The temporary sink dies at the semicolon, which renders this piece. The next pattern
    // therefore adds to the output and does not replace it.
    b.setPattern("a%1") << L"x";
    b.setPattern(L"[%1]") << 5;
    EXPECT_EQ(text(b), L"ax[5]");

    // An argument after a flush is rendered with the same pattern at the next flush.
    b.arg(7u);
    b.flush();
    EXPECT_EQ(text(b), L"ax[5][7]");
}

TEST(ExceptionMsgTest, WidePatternIsAView)
{
    ExceptionMsgImpl<2048> b;
    wchar_t pattern[] = L"old %1";
    {
        auto s = b.setPattern(pattern);
        s << L"x";
        // The pattern is read when the sink goes, not when it is set, so this change shows up as
        // "nld x". The caller must keep the text alive and unchanged until then.
        pattern[0] = L'n';
    }
    EXPECT_EQ(text(b), L"nld x");
}

TEST(ExceptionMsgTest, ArgumentsAndOptions)
{
    struct Case
    {
        const char* name;
        void (*fill)(ExceptionMsg& m);
        std::wstring expected;
    };
    // An option is streamed like an argument but takes no number: 15 is still %1. Radix 16 with a
    // width of 02 turns it into 0F. Narrow text is read as UTF-8, so the two bytes C3 A9 become
    // one character.
    const Case cases[] = {
        {"radix option before a byte",
         [](ExceptionMsg& m)
         {
             m.setPattern("Invalid UTF-8 character / sequence: 0x%{02}1")
                 << FormatOption{FormatOption::radix, 16} << 15u;
         },
         L"Invalid UTF-8 character / sequence: 0x0F"},
        {"empty String renders nothing", [](ExceptionMsg& m) { m.setPattern("<%1>") << String(); }, L"<>"},
        {"null wide text renders nothing",
         [](ExceptionMsg& m) { m.setPattern("<%1>") << static_cast<const wchar_t*>(nullptr); }, L"<>"},
        {"numbers",
         [](ExceptionMsg& m)
         { m.setPattern("%1 %2 %3 %4") << -5 << 4294967295u << -1LL << 18446744073709551615ULL; },
         L"-5 4294967295 -1 18446744073709551615"},
        {"characters and narrow text",
         [](ExceptionMsg& m) { m.setPattern("%1 %2 %3") << L'w' << 'n' << "\xc3\xa9"; }, L"w n \u00e9"},
        {"line feed in pattern gives CR LF", [](ExceptionMsg& m) { m.setPattern("a\nb"); }, L"a\r\nb"},
    };
    for (const Case& c : cases)
    {
        ExceptionMsgImpl<2048> b;
        c.fill(b);
        EXPECT_EQ(text(b), c.expected) << c.name;
    }
}

TEST(ExceptionMsgTest, NullNarrowPatternRaisesAndKeepsOutput)
{
    ExceptionMsgImpl<2048> b;
    b.setPattern("kept");
    // The null check comes before anything is changed, so the earlier piece survives.
    EXPECT_THROW(b.setPattern(static_cast<const char*>(nullptr)), NullPointerException);
    EXPECT_EQ(text(b), L"kept");
}

TEST(ExceptionMsgTest, LongTextGoesBeyondInlineRoom)
{
    ExceptionMsgImpl<2048> b;
    // 5001 characters in all do not fit the 2048 given as template argument, so the builder has to
    // move to larger storage without losing text.
    const std::wstring big(5000, L'z');
    b.setPattern("%1!") << big.c_str();
    EXPECT_EQ(text(b), big + L"!");
}

// An argument that raises: the sink goes while that exception unwinds and must not render (a failing
// flush there would end the process).
TEST(ExceptionMsgTest, SinkDoesNotFlushWhileUnwinding)
{
    SpyMsg msg;
    msg.failFlush = true;
    // The left side of << is evaluated first, so the sink already exists when the argument raises
    // and is destroyed during unwinding.
    EXPECT_THROW(msg.setPattern(L"%1") << failingArgument(), std::logic_error);
    EXPECT_EQ(msg.flushes, 0);

    // Outside unwinding the flush error leaves the sink's destruction.
    EXPECT_THROW(msg.setPattern(L"%1") << 1, std::runtime_error);
    EXPECT_EQ(msg.flushes, 1);
}
