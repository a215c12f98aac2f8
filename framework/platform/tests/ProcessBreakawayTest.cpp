// Breakaway from a job: inside a job that allows none, the start retries without the flag and the child
// stays in the job; inside a job that allows it, the child leaves. Own executable: the test process
// puts itself into a job.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildRun.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/platform/Process.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

std::string runInJob(bool breakaway)
{
    Process process(ChildRun::programPath(L"argprinter").c_str());
    if (breakaway)
        process.setBreakaway();
    RefCntPtr<ISeqFileHandle> readEnd, writeEnd;
    getFileService().createPipe(readEnd, writeEnd);
    process.setStdOut(writeEnd);
    process.start();
    writeEnd.release();
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = readEnd->read(buffer, sizeof buffer)) != 0;)
        out.append(buffer, n);
    EXPECT_EQ(process.wait(), 0u);
    return out;
}

HANDLE makeJob(DWORD limits)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = limits;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
    return job;
}

} // namespace

TEST(ProcessBreakawayTest, RefusedBreakawayIsRetriedInsideTheJob)
{
    HANDLE job = makeJob(0);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(AssignProcessToJobObject(job, GetCurrentProcess())) << GetLastError();

    // The system refuses the flag here.
    const std::wstring exe = ChildRun::programPath(L"argprinter");
    std::wstring line = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL direct = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                                       CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &info);
    if (direct)
    {
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    else
    {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }

    const std::string out = runInJob(true);
    EXPECT_NE(out.find("injob 1"), std::string::npos) << out;
    EXPECT_NE(runInJob(false).find("injob 1"), std::string::npos);
    if (direct)
        GTEST_SKIP() << "this system does not refuse the breakaway flag";
}
