// The service application driven from outside like a user would: an echo service started in daemon mode
// or in the foreground, commands and their replies, stop, restart, wait, command-line errors, instance files
// spelled in several ways, and requests that are malformed or whose handling fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "InstanceRequest.h"
#include "framework/core/String.h"
#include "framework/platform/ProgInstance.h"
#include "framework/platform/ServiceApp.h"

using namespace Corvane;
using InstanceTest::RawRequest;
using InstanceTest::RunningChild;
using InstanceTest::waitUntil;

namespace
{

std::string utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                        nullptr);
    return bytes;
}

// Every test names its own instance files in a folder of its own; whatever service still runs on one of
// them when the test ends is ended, so that no process outlives the test.
class ServiceAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string testName = info->name();
        folder = std::wstring(temp) + L"echoservice-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::wstring(testName.begin(), testName.end());
        CreateDirectoryW(folder.c_str(), nullptr);
    }

    void TearDown() override
    {
        for (const std::vector<std::wstring>* list : {&files, &others})
            for (const std::wstring& file : *list)
                endService(file);
        for (const std::wstring& file : files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(folder.c_str());
        SetEnvironmentVariableW(L"ECHOSERVICE_TIMEOUT", nullptr);
        SetEnvironmentVariableW(L"ECHOSERVICE_ATTACHED", nullptr);
        SetEnvironmentVariableW(L"ECHOSERVICE_HOLD", nullptr);
    }

    // Ends the service that runs on the file, if any.
    static void endService(const std::wstring& file)
    {
        const DWORD id = runningService(file);
        HANDLE process = id != 0 ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id) : nullptr;
        if (process != nullptr)
        {
            TerminateProcess(process, 1000);
            WaitForSingleObject(process, 60000);
            CloseHandle(process);
        }
    }

    // An instance file in the test's folder (created, so that its short name exists too).
    std::wstring instanceFile(const wchar_t* name)
    {
        std::wstring file = folder + L"\\" + name;
        CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        files.push_back(file);
        return file;
    }

    static ChildRun::Result service(const std::wstring& file, const std::wstring& arguments)
    {
        return ChildRun::run(L"echoservice", L"\"" + file + L"\" " + arguments);
    }

    // "start" as a shell that reads its output runs it, both output streams on one pipe. The shell goes on
    // once the pipe has no writer left: the detached service must hold none of the starter's streams. With a
    // job, the starter runs inside it from its first instruction.
    struct ShellStart
    {
        DWORD exitCode = STILL_ACTIVE;
        std::string out;
        bool pipeReleased = false;
    };
    static ShellStart startFromShell(const std::wstring& file, HANDLE job = nullptr)
    {
        ShellStart result;
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, 0))
            return result;
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        const std::wstring exe = ChildRun::programPath(L"echoservice");
        std::wstring commandLine = L"\"" + exe + L"\" \"" + file + L"\" start";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = write;
        startup.hStdOutput = write;
        startup.hStdError = write;
        PROCESS_INFORMATION info{};
        BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_SUSPENDED, nullptr, nullptr, &startup, &info);
        CloseHandle(write);
        if (started && ((job != nullptr && !AssignProcessToJobObject(job, info.hProcess)) ||
                        ResumeThread(info.hThread) == static_cast<DWORD>(-1)))
        {
            ADD_FAILURE() << "the starter could not be run: " << ChildRun::systemError(GetLastError());
            TerminateProcess(info.hProcess, 1000);
            WaitForSingleObject(info.hProcess, 60000);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
            started = FALSE;
        }
        if (started)
        {
            CloseHandle(info.hThread);
            // Nothing is written before the starter ends, so the pipe cannot fill up meanwhile.
            if (WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0)
                GetExitCodeProcess(info.hProcess, &result.exitCode);
            CloseHandle(info.hProcess);
            result.pipeReleased = waitUntil(
                [&]
                {
                    char buffer[512];
                    DWORD got = 0;
                    DWORD available = 0;
                    if (!PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr))
                        return GetLastError() == ERROR_BROKEN_PIPE;
                    if (available != 0 && ReadFile(read, buffer, sizeof buffer, &got, nullptr))
                        result.out.append(buffer, got);
                    return false;
                });
        }
        CloseHandle(read);
        return result;
    }

    // The process id of the service running on the file, 0 when none.
    static DWORD runningService(const std::wstring& file, HWND* window = nullptr)
    {
        void* found = nullptr;
        const DWORD id = findRunningInstance(
            ServiceApp::instanceName(ConstStringT<wchar_t>(file.c_str(), file.size())), &found);
        if (window != nullptr)
            *window = static_cast<HWND>(found);
        return id;
    }

    // The process of a running service, to see how it ends.
    static HANDLE openService(DWORD id)
    {
        return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    }
    // Its exit code once it has ended (STILL_ACTIVE when it runs on for a minute); the handle is closed.
    static DWORD endedWith(HANDLE process)
    {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return code;
    }

    std::wstring folder;
    std::vector<std::wstring> files;
    // Instance files outside the folder whose services the test ends too.
    std::vector<std::wstring> others;
};

TEST_F(ServiceAppTest, StartsDetachedAnswersCommandsAndStops)
{
    const std::wstring file = instanceFile(L"lifecycle.inst");
    const ShellStart started = startFromShell(file);
    EXPECT_EQ(started.exitCode, 0u);
    EXPECT_EQ(started.out, "");
    EXPECT_TRUE(started.pipeReleased);
    const DWORD id = runningService(file);
    ASSERT_NE(id, 0u);
    HANDLE process = openService(id);
    ASSERT_NE(process, nullptr);

    const struct
    {
        std::wstring arguments;
        std::string err;
        DWORD exitCode;
    } commands[] = {
        {L"echo one \"two words\"", "one\ntwo words\n", 1},
        {L"echo", "", 2}, // nothing written: a reply of the code alone
        {L"echo Grüße Ωμέγα 日本語 \U0001F600", utf8(L"Grüße\nΩμέγα\n日本語\n\U0001F600\n"), 3},
        {L"frobnicate", "", 0x80000000u},
    };
    for (const auto& command : commands)
    {
        const ChildRun::Result result = service(file, command.arguments);
        EXPECT_EQ(result.err, command.err) << utf8(command.arguments);
        EXPECT_EQ(result.out, "") << utf8(command.arguments);
        EXPECT_EQ(result.exitCode, command.exitCode) << utf8(command.arguments);
    }
    const ChildRun::Result second = service(file, L"start");
    EXPECT_EQ(second.out, "!Process is already running under pid: " + std::to_string(id) + "\r\n");
    EXPECT_EQ(second.exitCode, 0xFFFFFFFFu);

    const ChildRun::Result stopped = service(file, L"stop");
    EXPECT_EQ(stopped.exitCode, 0u);
    EXPECT_EQ(stopped.out, "");
    EXPECT_EQ(endedWith(process), 0u);
    EXPECT_EQ(runningService(file), 0u);

    const ChildRun::Result none = service(file, L"stop");
    EXPECT_EQ(none.out, "!Process is not running\r\n");
    EXPECT_EQ(none.exitCode, 0xFFFFFFFFu);
}

// Another start takes the instance while the detached copy is on its way: the starter says so instead of
// ending with the copy's exit code and no text.
TEST_F(ServiceAppTest, AStartThatLosesTheInstanceToAnotherSaysSo)
{
    const std::wstring file = instanceFile(L"race");
    const std::wstring hold = L"echoservice-hold-" + std::to_wstring(GetCurrentProcessId());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, hold.c_str());
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, (hold + L"-held").c_str());
    ASSERT_NE(release, nullptr);
    ASSERT_NE(held, nullptr);
    SetEnvironmentVariableW(L"ECHOSERVICE_HOLD", hold.c_str());
    ShellStart result;
    std::thread starter([&] { result = startFromShell(file); });
    bool taken = false;
    if (WaitForSingleObject(held, 60000) == WAIT_OBJECT_0)
    {
        // The starter has let go of the instance; its copy waits.
        ProgInstance rival{ServiceApp::instanceName(ConstStringT<wchar_t>(file.c_str(), file.size()))};
        try
        {
            rival.create();
            taken = true;
        }
        catch (const Exception& error)
        {
            ADD_FAILURE() << utf8(std::wstring(error.getMessage().getData(), error.getMessage().getLength()));
        }
        SetEvent(release);
        starter.join();
    }
    else
    {
        ADD_FAILURE() << "the detached copy never came";
        SetEvent(release);
        starter.join();
    }
    CloseHandle(release);
    CloseHandle(held);
    ASSERT_TRUE(taken);
    EXPECT_EQ(result.exitCode, static_cast<DWORD>(-1));
    EXPECT_EQ(result.out,
              "!Process is already running under pid: " + std::to_string(GetCurrentProcessId()) + "\r\n");
}

TEST_F(ServiceAppTest, StartsInsideAJobThatAllowsNoBreakaway)
{
    // Windows refuses the detached copy's breakaway from such a job; the copy is then started inside it.
    // Wine lets it break away.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(job, nullptr);
    const std::wstring file = instanceFile(L"job.inst");
    const ShellStart started = startFromShell(file, job);
    EXPECT_EQ(started.exitCode, 0u);
    EXPECT_EQ(started.out, "");
    const DWORD id = runningService(file);
    ASSERT_NE(id, 0u);
    HANDLE process = openService(id);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(service(file, L"echo").exitCode, 1u);
    EXPECT_EQ(service(file, L"stop").exitCode, 0u);
    EXPECT_EQ(endedWith(process), 0u);
    CloseHandle(job);
}

TEST_F(ServiceAppTest, CommandLineErrorsAndArgumentLimit)
{
    const std::wstring file = instanceFile(L"errors.inst");
    const ChildRun::Result onlyFile = service(file, L"");
    EXPECT_EQ(onlyFile.out,
              "!Error in command line. Need two parameters. Instance file and operation name\r\n");
    EXPECT_EQ(onlyFile.exitCode, 0xFFFFFFFFu);
    const ChildRun::Result emptyOperation = service(file, L"\"\"");
    EXPECT_EQ(emptyOperation.out, "!Error in command line: ''. Operation is unknown\r\n");
    const ChildRun::Result noService = service(file, L"echo x");
    EXPECT_EQ(noService.out, "!Process is not running\r\n");

    ASSERT_EQ(service(file, L"start").exitCode, 0u);
    std::wstring arguments;
    for (int i = 0; i < 127; ++i)
        arguments += L" a" + std::to_wstring(i);
    const ChildRun::Result most = service(file, L"echo" + arguments);
    EXPECT_EQ(most.exitCode, 1u);
    EXPECT_EQ(most.err.substr(0, 6), "a0\na1\n");
    const ChildRun::Result tooMany = service(file, L"echo" + arguments + L" a127");
    EXPECT_EQ(tooMany.out,
              "!Error in command line. Need two parameters. Instance file and operation name\r\n");
    EXPECT_EQ(tooMany.exitCode, 0xFFFFFFFFu);
    // A request beyond 64 KiB (three bytes a character in UTF-8) is not sent.
    const ChildRun::Result tooLong = service(file, L"echo " + std::wstring(22000, L'\u65E5'));
    EXPECT_EQ(tooLong.out.substr(0, 1), "!");
    EXPECT_EQ(tooLong.exitCode, 0xFFFFFFFFu);
    EXPECT_EQ(service(file, L"echo").exitCode, 2u);
    EXPECT_EQ(service(file, L"stop").exitCode, 0u);
}

TEST_F(ServiceAppTest, SpellingsOfOneInstanceFileReachOneInstance)
{
    const std::wstring file = instanceFile(L"spelled.inst");
    wchar_t shortName[MAX_PATH] = {};
    GetShortPathNameW(file.c_str(), shortName, MAX_PATH);
    std::wstring other = file;
    for (wchar_t& c : other)
        c = c == L'\\' ? L'/' : static_cast<wchar_t>(towlower(c));
    const std::wstring dotted =
        folder + L"\\..\\" + folder.substr(folder.find_last_of(L'\\') + 1) + L"\\SPELLED.INST";

    ASSERT_EQ(service(file, L"start").exitCode, 0u);
    const DWORD id = runningService(file);
    ASSERT_NE(id, 0u);
    DWORD expectedCount = 0;
    for (const std::wstring& spelling : {other, dotted, std::wstring(shortName)})
        EXPECT_EQ(service(spelling, L"echo").exitCode, ++expectedCount) << utf8(spelling);
    EXPECT_EQ(service(other, L"start").out,
              "!Process is already running under pid: " + std::to_string(id) + "\r\n");
    EXPECT_EQ(service(dotted, L"stop").exitCode, 0u);
    EXPECT_EQ(runningService(file), 0u);

    // "default" is the program's own file.
    const std::wstring program = ChildRun::programPath(L"echoservice");
    others.push_back(program);
    ASSERT_EQ(ChildRun::run(L"echoservice", L"default start").exitCode, 0u);
    EXPECT_NE(runningService(program), 0u);
    EXPECT_EQ(service(program, L"echo").exitCode, 1u);
    EXPECT_EQ(ChildRun::run(L"echoservice", L"default stop").exitCode, 0u);
    EXPECT_EQ(runningService(program), 0u);
}

TEST_F(ServiceAppTest, RunStaysInTheForegroundAndRestartReplacesTheService)
{
    const std::wstring file = instanceFile(L"restart.inst");
    // Restart with none running starts one.
    ASSERT_EQ(service(file, L"restart").exitCode, 0u);
    const DWORD first = runningService(file);
    ASSERT_NE(first, 0u);
    HANDLE firstProcess = openService(first);
    EXPECT_EQ(service(file, L"echo").exitCode, 1u);

    ASSERT_EQ(service(file, L"restart").exitCode, 0u);
    EXPECT_EQ(endedWith(firstProcess), 0u);
    const DWORD second = runningService(file);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(service(file, L"echo").exitCode, 1u); // a new service counts from the start
    ASSERT_EQ(service(file, L"stop").exitCode, 0u);

    RunningChild foreground(L"echoservice", L"\"" + file + L"\" run");
    ASSERT_TRUE(waitUntil([&] { return runningService(file) != 0; }));
    EXPECT_EQ(service(file, L"echo x").err, "x\n");
    EXPECT_EQ(service(file, L"stop").exitCode, 0u);
    EXPECT_EQ(foreground.exitCode(60000), 0u);
}

TEST_F(ServiceAppTest, WaitEndsWithTheServiceOrAfterItsTime)
{
    const std::wstring file = instanceFile(L"wait.inst");
    ASSERT_EQ(service(file, L"start").exitCode, 0u);
    const DWORD begin = GetTickCount();
    const ChildRun::Result timed = service(file, L"wait 500");
    EXPECT_GE(GetTickCount() - begin, 500u);
    EXPECT_EQ(timed.exitCode, 0u);
    EXPECT_NE(runningService(file), 0u);

    // The waiter sets the event once it is attached to the service.
    const std::wstring attachedEvent = L"echoservice-attached-" + std::to_wstring(GetCurrentProcessId());
    HANDLE attached = CreateEventW(nullptr, TRUE, FALSE, attachedEvent.c_str());
    SetEnvironmentVariableW(L"ECHOSERVICE_ATTACHED", attachedEvent.c_str());
    ChildRun::Result waited;
    std::jthread waiter([&] { waited = service(file, L"wait"); });
    EXPECT_EQ(WaitForSingleObject(attached, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(service(file, L"stop").exitCode, 0u);
    waiter.join();
    EXPECT_TRUE(waited.finished);
    EXPECT_EQ(waited.exitCode, 0u);
    EXPECT_EQ(waited.out, "");
    CloseHandle(attached);
}

TEST_F(ServiceAppTest, StopEndsAServiceThatDoesNotAnswerInTime)
{
    const std::wstring file = instanceFile(L"hung.inst");
    ASSERT_EQ(service(file, L"start").exitCode, 0u);
    const DWORD id = runningService(file);
    ASSERT_NE(id, 0u);
    HANDLE process = openService(id);

    // The client of the hung service waits with the default time-out; ending the service does not answer
    // its request, so only that time-out ends it.
    const std::wstring busyEvent = L"echoservice-busy-" + std::to_wstring(GetCurrentProcessId());
    HANDLE busy = CreateEventW(nullptr, TRUE, FALSE, busyEvent.c_str());
    ChildRun::Result sleeper;
    const DWORD begin = GetTickCount();
    DWORD sleeperTime = 0;
    std::jthread sleeping(
        [&]
        {
            sleeper = service(file, L"sleep 600000 " + busyEvent);
            sleeperTime = GetTickCount() - begin;
        });
    ASSERT_EQ(WaitForSingleObject(busy, 60000), WAIT_OBJECT_0);

    SetEnvironmentVariableW(L"ECHOSERVICE_TIMEOUT", L"5000");
    const ChildRun::Result stopped = service(file, L"stop");
    EXPECT_EQ(stopped.exitCode, 0u);
    EXPECT_EQ(endedWith(process), 255u);
    sleeping.join();
    EXPECT_EQ(sleeper.out, "!Timeout exception\r\n");
    EXPECT_EQ(sleeper.exitCode, 0xFFFFFFFFu);
    EXPECT_GE(sleeperTime, static_cast<DWORD>(ServiceApp::defaultClientTimeout));
    CloseHandle(busy);
}

TEST_F(ServiceAppTest, MalformedRequestsAndFailingHandlersLeaveTheServiceAnswering)
{
    const std::wstring file = instanceFile(L"malformed.inst");
    ASSERT_EQ(service(file, L"start").exitCode, 0u);
    HWND window = nullptr;
    const DWORD id = runningService(file, &window);
    ASSERT_NE(id, 0u);

    // A block whose capacity or size lies beyond its view is not accepted.
    const std::uint32_t room = RawRequest::blockSize - ProgInstance::headerSize;
    RawRequest wideCapacity('X');
    wideCapacity.set(11, 0x7FFFFFF0, std::string("\001fill\0009000\000", 11));
    ASSERT_TRUE(wideCapacity.post(window, id));
    RawRequest wideSize('X');
    wideSize.set(0x00100000, 64, std::string("\000echo", 5));
    ASSERT_TRUE(wideSize.post(window, id));
    EXPECT_EQ(service(file, L"echo").exitCode, 1u);
    EXPECT_FALSE(wideCapacity.answered(0));
    EXPECT_FALSE(wideSize.answered(0));

    // Requests cut inside a text or otherwise malformed are answered with the unknown-command code; the
    // rest of the view is not zero, so nothing ends a text that the size cuts.
    const struct
    {
        std::string bytes;
        const char* what;
        std::int32_t code = ServiceApp::unknownCommand;
    } requests[] = {
        {std::string(), "empty"},
        {std::string("\000ech", 4), "cut in the command"},
        {std::string("\001echo\000hel", 9), "cut in an argument"},
        {std::string("\003echo\000a\000", 8), "fewer arguments than counted"},
        {std::string("\200echo\000", 6), "count of 128"},
        {std::string("\001echo\000\377\376\000", 9), "argument not UTF-8"},
        {std::string("\000echo\000extra", 11), "bytes after the last text"},
        // Commands that the default handler knows, which a client's command line never sends.
        {std::string("\000start\000", 7), "start", 0},
        {std::string("\001restart\000now\000", 13), "restart", 0},
        {std::string("\000run\000", 5), "run", 0},
    };
    for (const auto& request : requests)
    {
        RawRequest block('X');
        block.set(static_cast<std::uint32_t>(request.bytes.size()), 64, request.bytes);
        ASSERT_TRUE(block.post(window, id)) << request.what;
        ASSERT_TRUE(block.answered(60000)) << request.what;
        EXPECT_EQ(block.replySize(), 4u) << request.what;
        EXPECT_EQ(block.replyCode(), request.code) << request.what;
    }
    // Restart and run count twice: the default handler passes them on as start.
    EXPECT_EQ(service(file, L"echo").exitCode, 7u);

    // A well-formed hand-made request whose capacity fills the view.
    RawRequest fitting('X');
    fitting.set(10, room, std::string("\001echo\000hey\000", 10));
    ASSERT_TRUE(fitting.post(window, id, true));
    ASSERT_TRUE(fitting.answered(60000));
    EXPECT_EQ(fitting.replySize(), 8u);
    EXPECT_EQ(fitting.replyCode(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fitting.data()) + 4, 4), "hey\n");

    // A handler that fails, before writing or by writing more than the reply holds: its request is answered
    // with -1 and no text, and the service goes on.
    for (const wchar_t* failing : {L"fill many", L"fill 200000"})
    {
        const ChildRun::Result failed = service(file, failing);
        EXPECT_EQ(failed.exitCode, 0xFFFFFFFFu) << utf8(failing);
        EXPECT_EQ(failed.err, "") << utf8(failing);
        EXPECT_EQ(failed.out, "") << utf8(failing);
    }
    const ChildRun::Result fits = service(file, L"fill 10");
    EXPECT_EQ(fits.err, "xxxxxxxxxx");
    EXPECT_EQ(fits.exitCode, 0u);
    EXPECT_EQ(service(file, L"echo").exitCode, 12u);
    EXPECT_EQ(service(file, L"stop").exitCode, 0u);
}

} // namespace
