/*
 * Exercises the printers that collect arguments with << and write the finished text to a
 * sequential file handle when the collector is destroyed at the end of the statement. In-memory
 * handles show which bytes arrived, and a scripted handle also records the single calls, so that
 * the time of writing and flushing can be checked. Around this path the tests throw while
 * arguments are collected, move a collector, fill the output and destroy the printer. The expected
 * texts are UTF-8, with CR LF for each line end.
 */
#include "framework/core/TextPrinter.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptedHandle.h"
#include "framework/core/BytePrinter.h"
#include "framework/core/MemFile.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/NullPointerException.h"
#include "framework/core/SeqOutputBuffer.h"

using namespace Corvane;

namespace
{

struct PrinterFixture
{
    // Members are built in the order they are declared, whatever this list says, so file, handle
    // and out must keep theirs.
    PrinterFixture() : file(new MemFile<>), handle(file), out(SeqFileOutput(handle)) {}
    // Reads the file while the printer still lives, so it sees only what each statement has
    // already passed on.
    std::string text() const
    {
        return std::string(reinterpret_cast<const char*>(file->getData()), file->size());
    }

    // A plain pointer for reading; the handle keeps the file alive, so it is not deleted here.
    MemFile<>* file;
    RefCntPtr<ISeqFileHandle> handle;
    TextPrinter<> out;
};

String failingArgument()
{
    throw std::runtime_error("argument failed");
}

} // namespace

TEST(TextPrinterTest, WritesUtf8WithCrLf)
{
    PrinterFixture f;
    f.out("!%1\n") << String(L"boom \u00e9");
    EXPECT_EQ(f.text(), "!boom \xC3\xA9\r\n");
}

TEST(TextPrinterTest, ArgumentKinds)
{
    PrinterFixture f;
    const wchar_t* none = nullptr;
    // The view is cut to its length of 2, "vi", and a null wide pointer prints as nothing; a null
    // narrow pointer raises instead.
    f.out("%1|%2|%3|%4|%5|%6\n") << String(L"s") << ConstStringT<wchar_t>(L"view", 2) << L"wide" << none
                                 << "\xC3\xA9t\xC3\xA9" << 42u;
    f.out("%1 %2\n") << 1.5f << 0.25;
    // Arguments without a placeholder are dropped.
    f.out("no placeholders\n") << 1u << 2u;
    EXPECT_EQ(f.text(), "s|vi|wide||\xC3\xA9t\xC3\xA9|42\r\n1.500000 0.250000\r\nno placeholders\r\n");
}

TEST(TextPrinterTest, StatementLeftByAnExceptionWritesNothing)
{
    PrinterFixture f;
    EXPECT_THROW(f.out("first %1 %2\n") << String(L"a") << failingArgument(), std::runtime_error);
    EXPECT_THROW(f.out("second %1\n") << static_cast<const char*>(nullptr), NullPointerException);
    EXPECT_EQ(f.text(), "");
    f.out("third %1\n") << String(L"b");
    EXPECT_EQ(f.text(), "third b\r\n");
}

TEST(TextPrinterTest, StatementInADestructorDuringUnwindingPrints)
{
    PrinterFixture f;
    struct Reporter
    {
        TextPrinter<>& out;
        // Runs while "leaving" is already in flight, so an exception in flight must not by itself
        // mute a statement; only one raised after the statement began may do so.
        ~Reporter() { out("unwound %1\n") << 7u; }
    };
    try
    {
        Reporter r{f.out};
        throw std::runtime_error("leaving");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(f.text(), "unwound 7\r\n");
}

TEST(TextPrinterTest, MovedCollectorRendersOnce)
{
    PrinterFixture f;
    {
        auto first = f.out("%1 %2\n");
        first << String(L"a");
        // Both collectors end at the closing brace, but only the one moved into may write,
        // otherwise the line would appear twice.
        auto second = std::move(first);
        second << String(L"b");
        EXPECT_EQ(f.text(), "");
    }
    EXPECT_EQ(f.text(), "a b\r\n");
}

TEST(TextPrinterTest, FullOutputRaisesOutOfTheStatement)
{
    // Room for "too " only, so the fifth character raises.
    char area[4];
    RefCntPtr<ISeqFileHandle> handle(new SeqOutputBuffer(area, sizeof area));
    // Held by pointer so that the destructor, which raises too, can run inside EXPECT_THROW.
    auto* out = new TextPrinter<>(SeqFileOutput(handle));
    EXPECT_THROW((*out)("%1\n") << String(L"too long"), WriteIteratorNoSpace);
    EXPECT_EQ(std::string(area, 4), "too ");
    // The byte that did not fit is still pending: the printer's destruction tries it once more.
    EXPECT_THROW(delete out, WriteIteratorNoSpace);
}

TEST(TextPrinterTest, DestructionFlushesTheHandle)
{
    auto* inner = new CorvaneTest::ScriptedHandle;
    RefCntPtr<ISeqFileHandle> handle(inner);
    {
        // The braces matter: with parentheses this line would declare a function.
        TextPrinter<> out{SeqFileOutput(handle)};
        out("x") << 1u;
        EXPECT_EQ(inner->written, "x");
        EXPECT_TRUE(inner->calls.empty() || inner->calls.back() != "flush");
    }
    ASSERT_FALSE(inner->calls.empty());
    EXPECT_EQ(inner->calls.back(), "flush");
}

TEST(TextPrinterTest, NarrowPrinterWritesOneTextPerLine)
{
    auto* file = new MemFile<>;
    RefCntPtr<ISeqFileHandle> handle(file);
    {
        TextPrinter<char> out{SeqFileOutput(handle)};
        out() << "1.2.4";
        out() << "\xC3\xA9";
        // The failed statement leaves no line behind, not even an empty one.
        EXPECT_THROW(out() << static_cast<const char*>(nullptr), NullPointerException);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->getData()), file->size()),
              "1.2.4\r\n\xC3\xA9\r\n");
}

TEST(BytePrinterTest, WritesTextsByteByByte)
{
    auto* inner = new CorvaneTest::ScriptedHandle;
    RefCntPtr<ISeqFileHandle> handle(inner);
    BytePrinter out(handle);
    out() << "ab";
    out() << "\xC3\xA9";
    EXPECT_EQ(inner->written, "ab\xC3\xA9");
    // Four bytes, four writes: a, b and the two bytes of the accented letter.
    EXPECT_EQ(inner->calls, std::vector<std::string>(4, "write 1 -> 1"));
    try
    {
        out() << static_cast<const char*>(nullptr);
        FAIL() << "no exception";
    }
    catch (const NullPointerException& e)
    {
        EXPECT_STREQ(e.getLocation().function,
                     "Corvane::TextFormat<unsigned char,class Corvane::StdAlloc>::setArgChar");
    }
    // The next write takes its byte and the one after takes none, so "x" arrives, "y" raises and
    // "z" is not written.
    inner->accepts = {1, 0};
    try
    {
        out() << "xyz";
        FAIL() << "no exception";
    }
    catch (const WriteIteratorNoSpace& e)
    {
        EXPECT_STREQ(e.getLocation().function, "Corvane::SeqFileOutput::write");
    }
    EXPECT_EQ(inner->written, "ab\xC3\xA9x");
}
