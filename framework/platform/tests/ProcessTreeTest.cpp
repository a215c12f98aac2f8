// Each child and what it starts are held by a job of their own while the child runs: a program the child
// leaves running outlives it, and a stop ends every running tree and refuses later starts. The stop holds for
// the rest of the process, so it is the last test of its own executable.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// The running processes named program (a name only this test gives) whose parent is one of the processes.
std::vector<HANDLE> childrenOf(const std::vector<DWORD>& parents, const wchar_t* program)
{
    std::vector<HANDLE> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    {
        if (_wcsicmp(entry.szExeFile, program) != 0 ||
            std::find(parents.begin(), parents.end(), entry.th32ParentProcessID) == parents.end())
            continue;
        const HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (child != nullptr)
            found.push_back(child);
    }
    CloseHandle(snapshot);
    return found;
}

} // namespace

// A program ended from outside (an administrator's end of the task, a kill) at whatever point it was starting
// a child: the child goes with it and is never left behind suspended, before it ran, holding its program
// file.
TEST(ProcessTreeTest, AChildOfAProgramEndedWhileStartingItNeverStaysBehind)
{
    TestFolder folder;
    const std::wstring probe = folder / L"startcut.exe";
    ASSERT_TRUE(CopyFileW(ChildRun::programPath(L"argprinter").c_str(), probe.c_str(), FALSE));
    const std::wstring command =
        L"\"" + ChildRun::programPath(L"runchild") + L"\" --again \"" + probe + L"\" x";
    std::mt19937 random(std::random_device{}());
    std::vector<DWORD> ended;
    for (int round = 0; round < 12; ++round)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::wstring line = command;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &info))
            << GetLastError();
        CloseHandle(info.hThread);
        // Once it runs (ended before, it starts nothing), it starts its children again and again: most of
        // its time goes into starting them.
        bool running = false;
        for (int waited = 0; !running && waited < 60000; waited += 10)
        {
            const std::vector<HANDLE> first = childrenOf({info.dwProcessId}, L"startcut.exe");
            running = !first.empty();
            for (const HANDLE child : first)
                CloseHandle(child);
            Sleep(running ? std::uniform_int_distribution<DWORD>(0, 1200)(random) : 10);
        }
        EXPECT_TRUE(running) << "started no child within a minute";
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
        ended.push_back(info.dwProcessId);
    }
    // A child whose start the end cut short may show up a moment later; one that ran ends within moments,
    // one left suspended never.
    Sleep(3000);
    std::vector<HANDLE> left;
    for (int waited = 0; waited <= 20000; waited += 100)
    {
        for (const HANDLE child : left)
            CloseHandle(child);
        left = childrenOf(ended, L"startcut.exe");
        if (left.empty())
            break;
        Sleep(100);
    }
    for (const HANDLE child : left)
    {
        TerminateProcess(child, 1);
        WaitForSingleObject(child, 60000);
        CloseHandle(child);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " child(ren) left behind";
}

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
