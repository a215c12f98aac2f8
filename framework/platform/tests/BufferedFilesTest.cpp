/*
 * Checks buffered input and output against real files, and the console streams of a child program
 * over pipes. The file tests send a byte pattern through BufferedInput or BufferedOutput and
 * compare it with what plain file helpers see, each in its own TestFolder. Inner blocks set the
 * moment when a stream object is destroyed, since output is complete only after that. The console
 * test feeds a child two lines and collects its replies with readWithin(), whose time limit keeps
 * a silent child from hanging the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "ChildRun.h"
#include "FileTestFolder.h"
#include "framework/core/BufferedInput.h"
#include "framework/core/BufferedOutput.h"
#include "framework/core/IStreamOpener.h"
#include "framework/platform/FileExceptions.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/WindowsStdConsole.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

using FS = WindowsFileService;

// The bytes run through i * 13 and shift by one every 4096 bytes: byte 0 is 0, byte 4096 is 1. A
// block of that size that is repeated, lost or swapped therefore shows up in the comparison.
std::string pattern(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 13 + i / 4096);
    return text;
}

} // namespace

TEST(BufferedFilesTest, TheDefaultOpenerIsTheFileService)
{
    // Opened through the core interface alone; finding WindowsStdConsole behind the handle shows
    // which service did the work.
    RefCntPtr<ISeqFileHandle> out = IStreamOpener::getDefault().openStdFile(1);
    EXPECT_NE(out->findIfc<WindowsStdConsole>(), nullptr);
}

TEST(BufferedFilesTest, InputByNameReadsTheWholeFileAcrossBuffers)
{
    TestFolder folder;
    const std::string content = pattern(10000);
    writeFile(folder / L"in.bin", content);
    std::string read;
    {
        BufferedInput input(str(folder / L"in.bin"));
        while (input.getInput().hasItems())
            read += static_cast<char>(input.getInput().getNext());
        // Others may read and delete the file while it is open.
        EXPECT_EQ(readFile(folder / L"in.bin"), content);
        EXPECT_TRUE(DeleteFileW((folder / L"in.bin").c_str()));
    }
    EXPECT_EQ(read, content);
}

TEST(BufferedFilesTest, InputOfAMissingFileRaisesTheOpenError)
{
    TestFolder folder;
    try
    {
        BufferedInput input(str(folder / L"missing.txt"));
        FAIL() << "opened";
    }
    catch (const FileOpenError& error)
    {
        // 2 is the system's ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(error.getErrorNr(), 2u);
        EXPECT_EQ(error.getFileName(), str(folder / L"missing.txt"));
    }
}

TEST(BufferedFilesTest, OutputIsCompleteWhenTheCompositeIsGone)
{
    TestFolder folder;
    const std::string content = pattern(9000);
    {
        BufferedOutput output(
            getFileService().openSeqFile(str(folder / L"out.bin"), FS::fileOpenWrite, 0x600));
        for (char c : content)
            output.getOutput().write(static_cast<unsigned char>(c));
        // The tail is still in the buffer, so the file is shorter. The size must not fill the
        // buffers evenly: with 4096 bytes, for example, 9000 leaves 808 waiting.
        EXPECT_LT(readFile(folder / L"out.bin").size(), content.size());
    }
    EXPECT_EQ(readFile(folder / L"out.bin"), content);
}

TEST(BufferedFilesTest, OutputThroughACommitOnCloseFile)
{
    TestFolder folder;
    const std::wstring target = folder / L"state.inf";
    writeFile(target, "previous");
    const std::string content = pattern(20000);
    {
        BufferedOutput output(getFileService().openSeqFile(str(target), FS::fileOpenWrite, 0x2600));
        output.getOutput().blockWrite(reinterpret_cast<const unsigned char*>(content.data()), content.size());
        // Even after a write of all 20000 bytes the target is untouched; it changes when output is
        // destroyed at the end of the block.
        EXPECT_EQ(readFile(target), "previous");
    }
    EXPECT_EQ(readFile(target), content);
    // The working file beside the target must be gone once it has taken the target's place.
    EXPECT_FALSE(exists(target + L".$$$"));
}

namespace
{

// Reads what is available on a pipe until it holds text or the time runs out.
std::string readWithin(HANDLE pipe, const std::string& until, DWORD milliseconds)
{
    std::string text;
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. On a time-out the text so far is returned, so the failed comparison shows it.
    while (text.find(until) == std::string::npos && GetTickCount() - start < milliseconds)
    {
        DWORD available = 0;
        // ReadFile would block on an empty pipe and defeat the time limit, so the pipe is asked
        // first. The call fails once the writers are gone and nothing is left to read.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            break;
        if (available == 0)
        {
            Sleep(5);
            continue;
        }
        char buffer[256];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr))
            break;
        text.append(buffer, got);
    }
    return text;
}

} // namespace

TEST(TextConsoleProgramTest, ErrorIsOutBeforeInputIsAwaitedAndLinesEcho)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&errRead, &errWrite, &inherit, 0));
    // The child must not inherit our ends. With its own copy of inWrite it would never see the end
    // of its input.
    for (HANDLE own : {inWrite, outRead, errRead})
        SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);

    // CreateProcessW may write to the command line, so it needs a modifiable buffer.
    std::wstring commandLine = L"\"" + programFolder() + L"\\consoleecho.exe\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &child))
        << ChildRun::systemError(GetLastError());
    // With our copies closed, the output pipes break when the child ends, which stops readWithin()
    // early.
    for (HANDLE theirs : {inRead, outWrite, errWrite})
        CloseHandle(theirs);

    // The program is now waiting for input: its error line must already be out.
    EXPECT_EQ(readWithin(errRead, "ready\r\n", 20000), "ready\r\n");
    DWORD put = 0;
    WriteFile(inWrite, "alpha\r\nbeta\r\n", 13, &put, nullptr);
    // Closing the last write end is what signals end of input to the child.
    CloseHandle(inWrite);
    EXPECT_EQ(readWithin(outRead, "bye\r\n", 20000), "got alpha\r\ngot beta\r\nbye\r\n");
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 20000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed query cannot pass for success.
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(outRead);
    CloseHandle(errRead);
}
