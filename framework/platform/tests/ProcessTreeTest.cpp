// Each child and what it starts are held by a job of their own while the child runs: a program the child
// leaves running outlives it, and a stop ends every running tree and refuses later starts. The stop holds for
// the rest of the process, so it is the last test of its own executable.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildRun.h"
#include "FileTestFolder.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/platform/Process.h"
#include "framework/platform/UnableToStartProcessException.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;
using namespace CorvaneTest;

namespace
{

constexpr unsigned int shared = WindowsFileService::shareRead | WindowsFileService::shareWrite;

// The process argprinter reports with "pid <n>" in the file, opened to wait for it and end it; null when no
// such line shows up within a minute.
HANDLE reportedProcess(const std::wstring& file)
{
    for (int waited = 0; waited < 60000; waited += 20)
    {
        const std::string text = readFile(file);
        const std::size_t at = text.find("pid ");
        if (at != std::string::npos && text.find("\r\n", at) != std::string::npos)
            return OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(std::stoul(text.substr(at + 4))));
        Sleep(20);
    }
    return nullptr;
}

// Runs the batch file with both output streams into the file.
void startBatch(Process& process, const std::wstring& output)
{
    process.setStdOutErr(getFileService().openSeqFile(str(output).cStr(), WindowsFileService::fileOpenWrite,
                                                      WindowsFileService::openCreate | shared));
    process.start();
}

} // namespace

TEST(ProcessTreeTest, AProgramLeftRunningOutlivesTheChildThatStartedIt)
{
    TestFolder folder;
    const std::wstring argprinter = ChildRun::programPath(L"argprinter");
    writeFile(folder / L"leave.bat",
              "@start \"\" /b \"" + ChildRun::narrow(argprinter) + "\" sleep 60000\r\n");
    Process process(str(folder / L"leave.bat"));
    startBatch(process, folder / L"leave.txt");
    EXPECT_EQ(process.wait(), 0u);
    const HANDLE left = reportedProcess(folder / L"leave.txt");
    ASSERT_NE(left, nullptr) << readFile(folder / L"leave.txt");
    EXPECT_EQ(WaitForSingleObject(left, 1000), static_cast<DWORD>(WAIT_TIMEOUT)) << "ended with its starter";
    TerminateProcess(left, 0);
    WaitForSingleObject(left, 60000);
    CloseHandle(left);
}

// A program the child starts to break away from the job (as vendor setups start an updater) runs outside it
// and is let go by the stop.
TEST(ProcessTreeTest, AStopEndsEveryRunningTreeAndRefusesLaterStarts)
{
    TestFolder folder;
    const std::wstring argprinter = ChildRun::programPath(L"argprinter");
    const std::string sleeping = "\"" + ChildRun::narrow(argprinter) + "\" sleep 60000";
    writeFile(folder / L"run.bat", "@\"" + ChildRun::narrow(ChildRun::programPath(L"breakaway")) + "\" " +
                                       sleeping + " > \"" + ChildRun::narrow(folder / L"away.txt") +
                                       "\"\r\n@" + sleeping + "\r\n@echo done> \"" +
                                       ChildRun::narrow(folder / L"done.txt") + "\"\r\n");
    Process process(str(folder / L"run.bat"));
    process.setBreakaway();
    startBatch(process, folder / L"run.txt");
    const HANDLE grandchild = reportedProcess(folder / L"run.txt");
    ASSERT_NE(grandchild, nullptr) << readFile(folder / L"run.txt");
    const HANDLE away = reportedProcess(folder / L"away.txt");
    ASSERT_NE(away, nullptr) << readFile(folder / L"away.txt");

    Process::stopAll(1234, 60000);
    EXPECT_EQ(WaitForSingleObject(grandchild, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeProcess(grandchild, &code);
    EXPECT_EQ(code, 1234u);
    CloseHandle(grandchild);
    EXPECT_EQ(process.wait(), 1234u);
    EXPECT_FALSE(exists(folder / L"done.txt"));
    EXPECT_EQ(WaitForSingleObject(away, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "ended with the tree";
    TerminateProcess(away, 0);
    WaitForSingleObject(away, 60000);
    CloseHandle(away);

    Process later(str(argprinter));
    try
    {
        later.start();
        ADD_FAILURE() << "started after the stop";
    }
    catch (const UnableToStartProcessException& e)
    {
        EXPECT_EQ(e.getErrorNr(), static_cast<std::uint32_t>(ERROR_CANCELLED));
    }
}
