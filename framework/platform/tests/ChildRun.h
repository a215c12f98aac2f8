// Test helper: runs a helper program (built beside the test executable) with inheritable pipes as its
// standard handles and collects its exit code, standard output and standard error.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

namespace ChildRun
{

struct Result
{
    DWORD exitCode = 0;
    bool finished = false;
    std::string out;
    std::string err;
};

inline std::wstring programPath(const wchar_t* name)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + name + L".exe";
}

inline void drain(HANDLE pipe, std::string& into)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0)
        into.append(buffer, got);
}

// Runs the program file exe with "<exe> <arguments>" as its command line, in the given current folder
// (null: ours); waits at most timeoutMs.
inline Result runFile(const std::wstring& exe, const std::wstring& arguments, const wchar_t* folder = nullptr,
                      DWORD timeoutMs = 60000)
{
    Result result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite, inRead, inWrite;
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    CreatePipe(&inRead, &inWrite, &inherit, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder, &startup, &process);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    CloseHandle(inRead);
    CloseHandle(inWrite);
    if (started)
    {
        std::thread outReader(drain, outRead, std::ref(result.out));
        std::thread errReader(drain, errRead, std::ref(result.err));
        result.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
        if (!result.finished)
            TerminateProcess(process.hProcess, 1000);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        outReader.join();
        errReader.join();
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}

// Runs "<name>.exe <arguments>" from beside the test executable; waits at most timeoutMs.
inline Result run(const wchar_t* name, const std::wstring& arguments, DWORD timeoutMs = 60000)
{
    return runFile(programPath(name), arguments, nullptr, timeoutMs);
}

} // namespace ChildRun
