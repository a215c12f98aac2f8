/*
 * Checks buffered input, output, the two-way stream and the console through the calls they make on
 * a device. A scripted handle plays the device: it logs calls as "read asked -> given" or "write
 * asked -> taken" and keeps the bytes written to it. Each test lets the buffered object go out of
 * scope while a second reference keeps the handle alive, so the final flush can be read from the
 * log afterwards. The expected logs thus pin down how large the requests are, when they happen and
 * in which order.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptedHandle.h"
#include "framework/core/BufferedInput.h"
#include "framework/core/BufferedOutput.h"
#include "framework/core/BufferedStream.h"
#include "framework/core/NoMoreObjects.h"
#include "framework/core/TextConsole.h"

using namespace Corvane;
using CorvaneTest::ScriptedHandle;
using ::testing::ElementsAre;

namespace
{

// Stands in for the file service: hands out scripted handles and records what was asked.
class FakeOpener : public IStreamOpener
{
public:
    RefCntPtr<ISeqFileHandle> openSeqFile(const String& name, unsigned int mode, unsigned int flags) override
    {
        if (name == ConstStringT<wchar_t>(L"missing"))
            throw std::runtime_error("cannot open");
        // Mode and flags are logged in decimal after the name, so one string compares the whole
        // request.
        opened.push_back(std::string(name.getUtf8().cStr()) + " " + std::to_string(mode) + " " +
                         std::to_string(flags));
        return file;
    }
    RefCntPtr<ISeqFileHandle> openStdFile(unsigned int stream) override
    {
        // All handles write to one log under their own names, which makes the order of calls
        // across devices visible.
        ScriptedHandle* h = streams[stream];
        h->sharedLog = &log;
        h->name = stream == 0 ? "stdin" : stream == 1 ? "stdout" : "stderr";
        return RefCntPtr<ISeqFileHandle>(h);
    }

    RefCntPtr<ISeqFileHandle> file;
    std::vector<std::string> opened;
    // Declared before keep, whose initializers take these pointers. The references in keep let a
    // test read what was written after the console has dropped its own.
    ScriptedHandle* streams[3] = {new ScriptedHandle("first line\r\nsecond\r\n"), new ScriptedHandle,
                                  new ScriptedHandle};
    RefCntPtr<ISeqFileHandle> keep[3] = {streams[0], streams[1], streams[2]};
    std::vector<std::string> log;
};

std::string readAll(SeqFileInput& in)
{
    std::string s;
    // Asks before each byte, because getNext raises IteratorNoMoreItems at the end.
    while (in.hasItems())
        s += static_cast<char>(in.getNext());
    return s;
}

} // namespace

TEST(BufferedInputTest, ReadsAFileOpenedByName)
{
    FakeOpener files;
    // Seven bytes in pieces of 3 arrive as 3, 3 and 1. The first 0 answers the hasItems that ends
    // readAll, the second the getNext that raises.
    auto* inner = new ScriptedHandle("content", 3);
    files.file = inner;
    {
        BufferedInput input(files, String(L"C:\\data\\packages.inf"));
        EXPECT_THAT(files.opened, ElementsAre("C:\\data\\packages.inf 1 160"));
        EXPECT_EQ(readAll(input.getInput()), "content");
        EXPECT_THROW(input.getInput().getNext(), IteratorNoMoreItems);
    }
    // One device call per piece the file gave, not one per byte; at the end every attempt asks again.
    EXPECT_THAT(inner->calls, ElementsAre("read 4096 -> 3", "read 4096 -> 3", "read 4096 -> 1",
                                          "read 4096 -> 0", "read 4096 -> 0"));
    EXPECT_THROW(BufferedInput(files, String(L"missing")), std::runtime_error);
}

TEST(BufferedOutputTest, DestructionWritesEverythingPending)
{
    auto* inner = new ScriptedHandle;
    RefCntPtr<ISeqFileHandle> handle(inner);
    {
        BufferedOutput out(handle);
        // The first 4096 bytes leave during the loop; the other 904 wait until out is destroyed.
        for (int i = 0; i < 5000; ++i)
            out.getOutput().write(static_cast<unsigned char>('0' + i % 10));
        EXPECT_THAT(inner->calls, ElementsAre("write 4096 -> 4096"));
    }
    EXPECT_EQ(inner->written.size(), 5000u);
    // Byte i is the digit i % 10, so the 12 bytes from 4090 run 0 to 9, 0, 1 across the boundary
    // at 4096. A byte lost or doubled between the two writes would shift them.
    EXPECT_EQ(inner->written.substr(4090, 12), "012345678901");
    EXPECT_THAT(inner->calls, ElementsAre("write 4096 -> 4096", "write 904 -> 904"));
}

TEST(BufferedStreamTest, BothDirectionsShareOneBuffer)
{
    auto* inner = new ScriptedHandle("pong");
    RefCntPtr<ISeqFileHandle> connection(inner);
    {
        BufferedStream stream(connection);
        const unsigned char ping[] = {'p', 'i', 'n', 'g'};
        stream.getOutput().blockWrite(ping, 4);
        EXPECT_TRUE(inner->calls.empty());
        // The request goes out before the reply is awaited.
        EXPECT_EQ(readAll(stream.getInput()), "pong");
        EXPECT_THAT(inner->calls, ElementsAre("write 4 -> 4", "read 2048 -> 4", "read 2048 -> 0"));
        // Written after the last read, so no later read pushes it out; destruction has to.
        stream.getOutput().write('!');
    }
    EXPECT_EQ(inner->written, "ping!");
}

TEST(TextConsoleTest, ErrorOutputIsOutBeforeInputIsAwaited)
{
    FakeOpener files;
    {
        TextConsole console(files);
        console.getError()() << "warning";
        console.getOutput()() << "prompt";
        EXPECT_TRUE(files.log.empty());
        // Reading a line sends both pending outputs first, standard output before error output,
        // although the error text was written first. With CR LF added, "prompt" makes 8 bytes and
        // "warning" 9; both input lines arrive together as 20.
        ASSERT_TRUE(console.getInput().readLine());
        EXPECT_EQ(std::string(console.getInput()[1].text().getData(), console.getInput()[1].length()),
                  "first line");
        EXPECT_THAT(files.log,
                    ElementsAre("stdout: write 8 -> 8", "stderr: write 9 -> 9", "stdin: read 256 -> 20"));
        ASSERT_TRUE(console.getInput().readLine());
        console.getOutput()() << "bye";
    }
    EXPECT_EQ(files.streams[1]->written, "prompt\r\nbye\r\n");
    EXPECT_EQ(files.streams[2]->written, "warning\r\n");
}
