/*
 * Drives pipes, sequential files and consoles through ISeqFileHandle and checks transferred
 * counts, peeking, the end of data and access to the raw handle. The console tests feed a console
 * object from an ordinary pipe, replace the process's standard handles for a while, or start a
 * helper program in a pseudo console and search what it showed. The first pipe test depends on no
 * pipe having been created earlier in the process, and the test that replaces the standard handles
 * must put them back before it reports.
 */
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include "FileTestFolder.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/IFileExtractHandle.h"
#include "framework/platform/WindowsConsole.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/WindowsPipe.h"
#include "framework/platform/WindowsStdConsole.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

using FS = WindowsFileService;

// Runs a helper program in a pseudo console of its own and returns what the console shows, as the UTF-8
// text the pseudo console sends (its control sequences left out); empty when the system has none.
std::string runInPseudoConsole(const wchar_t* program)
{
    using Create = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
    using Close = void(WINAPI*)(void*);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    Create create = nullptr;
    Close close = nullptr;
    // The functions are looked up at run time because older systems lack them. The program still
    // starts there, and the empty result lets the caller skip its test.
    const FARPROC createAddress = GetProcAddress(kernel, "CreatePseudoConsole");
    const FARPROC closeAddress = GetProcAddress(kernel, "ClosePseudoConsole");
    // Copying the bytes of the pointer avoids a cast between unrelated function pointer types.
    std::memcpy(&create, &createAddress, sizeof create);
    std::memcpy(&close, &closeAddress, sizeof close);
    if (create == nullptr || close == nullptr)
        return std::string();
    HANDLE inRead, inWrite, outRead, outWrite;
    // The pseudo console reads from inRead and writes to outWrite. This function keeps the other
    // two ends, of which only outRead is used.
    CreatePipe(&inRead, &inWrite, nullptr, 0);
    CreatePipe(&outRead, &outWrite, nullptr, 0);
    void* console = nullptr;
    if (create(COORD{80, 25}, inRead, outWrite, 0, &console) != S_OK)
        return std::string();
    std::string shown;
    // Reading starts before the child does. A pipe holds a limited amount, so without a reader the
    // console could block on a full pipe while the code below waits for the child.
    std::thread reader(
        [&]
        {
            char buffer[4096];
            DWORD got = 0;
            // The loop ends when ReadFile fails, which happens once the last write end of the pipe
            // is closed and the remaining bytes are read.
            while (ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got != 0)
                shown.append(buffer, got);
        });

    constexpr DWORD_PTR pseudoConsoleAttribute = 0x00020016;
    SIZE_T size = 0;
    // This call is expected to fail: without a list it only stores the needed size, which the
    // second call then uses.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    // The string is the memory of the attribute list, so it has to live until
    // DeleteProcThreadAttributeList has run.
    std::string listSpace(size, '\0');
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listSpace.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    // For this attribute the value is the console handle itself, not the address of a variable
    // that holds it.
    UpdateProcThreadAttribute(list, 0, pseudoConsoleAttribute, console, sizeof console, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    // The size must be that of the extended structure, since EXTENDED_STARTUPINFO_PRESENT makes
    // the system read the attribute list behind the plain part.
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    // The quotes keep a folder name with spaces in one piece. CreateProcessW may write into the
    // command line, so it gets a string that can be changed.
    std::wstring commandLine = L"\"" + programFolder() + L"\\" + program + L".exe\"";
    PROCESS_INFORMATION child{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                       nullptr, nullptr, &startup.StartupInfo, &child))
    {
        // The wait ends after 60000 ms at the latest, and the clean-up below runs either way.
        WaitForSingleObject(child.hProcess, 60000);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    DeleteProcThreadAttributeList(list);
    // The order matters: closing the console ends its output, and closing this process's copy of
    // outWrite lets the reader see the end. With either still open, join would wait forever.
    close(console);
    CloseHandle(outWrite);
    reader.join();
    CloseHandle(outRead);
    CloseHandle(inRead);
    CloseHandle(inWrite);

    // Control sequences: ESC [ parameters and a final letter.
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i)
    {
        // For ESC [ 2 5 l the index jumps to the 2, passes the 5, stops on the l, and the loop's
        // own step moves beyond it. An escape character without a following bracket is kept as
        // text.
        if (shown[i] == '\x1B' && i + 1 < shown.size() && shown[i + 1] == '[')
        {
            i += 2;
            while (i < shown.size() && !std::isalpha(static_cast<unsigned char>(shown[i])))
                ++i;
            continue;
        }
        text += shown[i];
    }
    return text;
}

} // namespace

// Runs first in this program: the pipe counter starts at 1. Names the machine shares: the process id and the
// counter, then a random number.
TEST(PipeTest, NamesCountFromOnePerProcessAndEndInANumberNoOtherProgramForesees)
{
    RefCntPtr<ISeqFileHandle> read1, write1, read2, write2;
    getFileService().createPipe(read1, write1);
    getFileService().createPipe(read2, write2);
    // Backslashes are escaped for C++ and again for the expression: the first eight here are four
    // in the string and match two in the name.
    const std::wstring prefix =
        L"\\\\\\\\\\.\\\\pipe\\\\corvane-pipe-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring first = write1->getIfc<WindowsPipe>().getName().cStr();
    EXPECT_TRUE(std::regex_match(first, std::wregex(prefix + L"-1-[0-9]+")));
    EXPECT_EQ(std::wstring(read1->getIfc<WindowsPipe>().getName().cStr()), first);
    const std::wstring second = write2->getIfc<WindowsPipe>().getName().cStr();
    EXPECT_TRUE(std::regex_match(second, std::wregex(prefix + L"-2-[0-9]+")));
}

// Another program that makes pipes of the names a run would take next (the process id and the next counter
// values) does not stop it.
TEST(PipeTest, PipesOfTheNextNamesMadeByOthersDoNotStopIt)
{
    std::vector<HANDLE> squatted;
    RefCntPtr<ISeqFileHandle> reader, writer;
    getFileService().createPipe(reader, writer);
    // The name's counter follows the process id.
    const std::wstring base = L"\\\\.\\pipe\\corvane-pipe-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    const std::wstring made = reader->getIfc<WindowsPipe>().getName().cStr();
    ASSERT_EQ(made.compare(0, base.size(), base), 0);
    // stoul stops at the first character that is no digit, so a remainder of "7-123" gives 7 and
    // next becomes 8.
    const unsigned long next = std::stoul(made.substr(base.size())) + 1;
    for (unsigned long n = next; n < next + 4; ++n)
    {
        for (const std::wstring& name : {base + std::to_wstring(n), base + std::to_wstring(n) + L"-0"})
        {
            // One instance is allowed per name, so while this handle is open nobody can create a
            // further pipe of that name.
            const HANDLE pipe =
                CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 16, 16, 0, nullptr);
            ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
            squatted.push_back(pipe);
        }
    }
    // Four creations use up the four counter values whose names were taken above.
    for (int i = 0; i < 4; ++i)
    {
        RefCntPtr<ISeqFileHandle> r, w;
        EXPECT_NO_THROW(getFileService().createPipe(r, w));
    }
    for (HANDLE pipe : squatted)
        CloseHandle(pipe);
}

TEST(PipeTest, ReaderSeesDataThenTheEnd)
{
    RefCntPtr<ISeqFileHandle> reader, writer;
    getFileService().createPipe(reader, writer);
    EXPECT_TRUE(writer->canWrite());
    EXPECT_FALSE(writer->canRead());
    EXPECT_FALSE(reader->canWrite());
    EXPECT_EQ(writer->write("hello", 5), 5u);
    EXPECT_TRUE(reader->canRead());
    char peeked[8] = {};
    // Eight bytes are asked for and five are there. Peeking leaves them in the pipe, which is why
    // readAll still returns the whole word.
    EXPECT_EQ(reader->peek(peeked, 8), 5u);
    EXPECT_EQ(std::string(peeked, 5), "hello");
    // Closing the writer does not discard what was sent: the reader first gets the five bytes and
    // after that 0 for the end.
    writer.release();
    EXPECT_EQ(readAll(*reader), "hello");
    EXPECT_EQ(reader->read(peeked, 8), 0u);
    EXPECT_EQ(reader->peek(peeked, 8), 0u);
    EXPECT_FALSE(reader->canRead());
}

TEST(PipeTest, PeekWaitsForDataAndLargeTransfersComplete)
{
    RefCntPtr<ISeqFileHandle> reader, writer;
    getFileService().createPipe(reader, writer);
    std::string sent(1 << 20, '\0');
    // The pattern repeats every 251 bytes, which does not divide a power of two, so a block of a
    // usual buffer size that is lost or repeated shows up as a difference.
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i % 251);
    std::thread producer(
        [&]
        {
            // The delay lets peek begin on an empty pipe, where it has to wait for data and not
            // answer 0.
            Sleep(100);
            std::size_t at = 0;
            while (at < sent.size())
                at += writer->write(sent.data() + at, sent.size() - at);
            // readAll below returns only at the end of the data, so the writer has to be released
            // here and not after join.
            writer.release();
        });
    char first = 1;
    EXPECT_EQ(reader->peek(&first, 1), 1u);
    // The variable starts as 1 and the first byte sent is 0, so the value proves that peek stored
    // something.
    EXPECT_EQ(first, 0);
    const std::string received = readAll(*reader);
    producer.join();
    EXPECT_EQ(received.size(), sent.size());
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of a megabyte.
    EXPECT_TRUE(received == sent);
}

TEST(PipeTest, WriterAfterReaderClosedEnds)
{
    RefCntPtr<ISeqFileHandle> reader, writer;
    getFileService().createPipe(reader, writer);
    reader.release();
    // A reader that has gone shows as 0 bytes written, not as an exception.
    EXPECT_EQ(writer->write("lost", 4), 0u);
}

TEST(FileHandleTest, ReadAtTheEndAndPeek)
{
    TestFolder folder;
    writeFile(folder / L"f.txt", "abcdef");
    RefCntPtr<ISeqFileHandle> file =
        getFileService().openSeqFile(str(folder / L"f.txt"), FS::fileOpenRead, 0);
    char buffer[16];
    EXPECT_FALSE(file->canWrite());
    // Peeking three bytes does not move the position: the next read of four still starts at the a
    // and leaves two for the read after it.
    EXPECT_EQ(file->peek(buffer, 3), 3u);
    EXPECT_EQ(file->read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_TRUE(file->canRead());
    EXPECT_EQ(file->read(buffer, 16), 2u);
    EXPECT_FALSE(file->canRead());
    EXPECT_EQ(file->read(buffer, 16), 0u);
    EXPECT_EQ(file->peek(buffer, 16), 0u);
    EXPECT_FALSE(file->dataReady());
    // Flushing a read-only file is harmless.
    file->flush();
    file.release();

    RefCntPtr<ISeqFileHandle> writeOnly =
        getFileService().openSeqFile(str(folder / L"f.txt"), FS::fileOpenWrite, 0);
    EXPECT_FALSE(writeOnly->canRead());
    // Reading without read access raises an error, because a result of 0 would look like the end
    // of the file.
    EXPECT_THROW(writeOnly->read(buffer, 1), FileIOError);
}

TEST(FileHandleTest, GetHandleBufferSizes)
{
    TestFolder folder;
    RefCntPtr<ISeqFileHandle> file =
        getFileService().openSeqFile(str(folder / L"g.txt"), FS::fileOpenWrite, 0x200);
    IFileExtractHandle& extract = file->getIfc<IFileExtractHandle>();
    HANDLE handle = nullptr;
    char small[2] = {'x', 'y'};
    // Without a buffer the call tells the size that is needed. A buffer that is too small gives 0
    // and stays untouched, as the x in it shows.
    EXPECT_EQ(extract.getHandle(nullptr, 0), sizeof(HANDLE));
    EXPECT_EQ(extract.getHandle(small, sizeof small), 0u);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(extract.getHandle(&handle, sizeof handle), sizeof(HANDLE));
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(handle, "via handle", 10, &put, nullptr));
    file.release();
    EXPECT_EQ(readFile(folder / L"g.txt"), "via handle");
}

TEST(ConsoleTest, PeekHoldsAtMostEightyBytesAndReadsServeThemFirst)
{
    HANDLE readSide, writeSide;
    ASSERT_TRUE(CreatePipe(&readSide, &writeSide, nullptr, 0));
    // The console object is given the read end of a plain pipe, so the test decides exactly which
    // bytes are waiting.
    RefCntPtr<ISeqFileHandle> console(new WindowsConsole(readSide, String(L"console"), false));
    DWORD put = 0;
    const std::string text(300, 'q');
    std::string numbered;
    for (int i = 0; i < 30; ++i)
        numbered += static_cast<char>('0' + i % 10);
    WriteFile(writeSide, numbered.data(), 30, &put, nullptr);

    char buffer[300];
    // The system read delivers fewer than missing: only the held bytes come back.
    EXPECT_EQ(console->peek(buffer, 200), 30u);
    WriteFile(writeSide, text.data(), 300, &put, nullptr);
    // The 30 bytes already held are filled up with 50 of the 300 new ones to the limit of 80,
    // although 200 were asked for. That leaves 250 in the pipe.
    EXPECT_EQ(console->peek(buffer, 200), 80u);
    EXPECT_EQ(std::string(buffer, 30), numbered);
    // The largest possible size checks that the computed amount is capped and does not overflow.
    EXPECT_EQ(console->peek(buffer, static_cast<std::size_t>(-1)), 80u);
    EXPECT_TRUE(console->dataReady());
    EXPECT_EQ(console->read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), numbered.substr(0, 10));
    // After ten bytes were taken, 70 of the 80 are still held. The read returns just those and
    // does not go on to the pipe for the rest of the 300.
    EXPECT_EQ(console->read(buffer, 300), 70u);
    EXPECT_EQ(std::string(buffer, 20), numbered.substr(10));
    // With the write end closed, readAll can reach an end after the 250 bytes that were never
    // peeked.
    CloseHandle(writeSide);
    EXPECT_EQ(readAll(*console), std::string(250, 'q'));
    EXPECT_TRUE(console->canRead());
    EXPECT_FALSE(console->canWrite());
}

TEST(ConsoleTest, StandardConsoleKeepsOneDuplicate)
{
    RefCntPtr<ISeqFileHandle> out = getFileService().openStdFile(1);
    IFileExtractHandle& extract = out->getIfc<IFileExtractHandle>();
    HANDLE first = nullptr, second = nullptr;
    EXPECT_EQ(extract.getHandle(&first, sizeof first), sizeof(HANDLE));
    EXPECT_EQ(extract.getHandle(&second, sizeof second), sizeof(HANDLE));
    // Both calls give the same handle, yet not the process's own one: a duplicate is made once and
    // then reused.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, GetStdHandle(STD_OUTPUT_HANDLE));
    EXPECT_TRUE(out->canWrite());
    EXPECT_FALSE(out->canRead());
    EXPECT_EQ(out->write("console line\r\n", 14), 14u);
    EXPECT_EQ(out->getIfc<WindowsStdConsole>().getName(), String(L"stdout"));
}

// A process started without standard streams reads an empty input and writes into the NUL device; no
// console is made for it.
TEST(ConsoleTest, MissingStandardStreamsAreTheNulDevice)
{
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved[3];
    for (int i = 0; i < 3; ++i)
    {
        saved[i] = GetStdHandle(ids[i]);
        SetStdHandle(ids[i], nullptr);
    }
    const HWND console = GetConsoleWindow();
    // Problems are collected as text and exceptions are caught, so that nothing leaves the test
    // before the standard handles are restored.
    std::string failure;
    try
    {
        for (unsigned int stream = 0; stream < 3; ++stream)
        {
            RefCntPtr<ISeqFileHandle> file = getFileService().openStdFile(stream);
            char buffer[8];
            if (stream == 0 ? file->read(buffer, sizeof buffer) != 0 : file->write("lost\r\n", 6) != 6)
                failure += "transfer of stream " + std::to_string(stream) + "; ";
            HANDLE handle = nullptr;
            file->getIfc<IFileExtractHandle>().getHandle(&handle, sizeof handle);
            DWORD mode = 0;
            // The NUL device and a console are both character devices. GetConsoleMode tells them
            // apart, since it succeeds only for a console.
            if (GetFileType(handle) != FILE_TYPE_CHAR || GetConsoleMode(handle, &mode))
                failure += "stream " + std::to_string(stream) + " is not the NUL device; ";
        }
    }
    catch (const std::exception& error)
    {
        failure += error.what();
    }
    const HWND after = GetConsoleWindow();
    for (int i = 0; i < 3; ++i)
        SetStdHandle(ids[i], saved[i]);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(after, console) << "a console was made";
}

// A console decodes the bytes it is written with its own code page: text reaches it as UTF-16, sequences
// split between writes included, and its code page stays as it was.
TEST(ConsoleTest, ConsoleScreenShowsUtf8TextWhateverItsCodePage)
{
    const std::string shown = runInPseudoConsole(L"consolewriter");
    // Empty output is how the helper function reports a system without pseudo consoles.
    if (shown.empty())
        GTEST_SKIP() << "no pseudo console on this system";
    // A two-byte and a three-byte UTF-8 sequence must arrive whole between the brackets.
    EXPECT_NE(shown.find("<\xC3\xA4\xE2\x82\xAC>"), std::string::npos) << shown;
    EXPECT_NE(shown.find("page kept"), std::string::npos) << shown;
}
