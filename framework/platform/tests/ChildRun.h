// Test helper: runs a helper program (built beside the test executable) with inheritable pipes as its
// standard handles and collects its exit code, standard output and standard error.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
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

// "error <n>: <system text>" for a failed call.
inline std::string systemError(DWORD error)
{
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
    std::string message = "error " + std::to_string(error);
    if (length != 0)
        message += ": " + std::string(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

inline std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Reads the pipe until every writer has closed it or, once the child has ended, until it holds nothing
// more: a process that the child started (Wine's desktop process, for one) may keep the write end open
// long after the child, and everything the child wrote is in the pipe when it has ended.
inline void drain(HANDLE pipe, std::string& into, const std::atomic<bool>& childEnded)
{
    char buffer[4096];
    for (;;)
    {
        const bool ended = childEnded.load();
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return; // no writer left
        if (available == 0)
        {
            if (ended)
                return;
            Sleep(1);
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) ||
            got == 0)
            return;
        into.append(buffer, got);
    }
}

// Runs the program file exe with "<exe> <arguments>" as its command line, in the given current folder
// (null: ours); waits at most timeoutMs. A failed start and a time-out are test failures that say why.
inline Result runFile(const std::wstring& exe, const std::wstring& arguments, const wchar_t* folder = nullptr,
                      DWORD timeoutMs = 120000)
{
    Result result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0))
    {
        ADD_FAILURE() << "CreatePipe for " << narrow(exe) << " failed: " << systemError(GetLastError());
        return result;
    }
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0))
    {
        ADD_FAILURE() << "CreatePipe for " << narrow(exe) << " failed: " << systemError(GetLastError());
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return result;
    }
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0))
    {
        ADD_FAILURE() << "CreatePipe for " << narrow(exe) << " failed: " << systemError(GetLastError());
        for (HANDLE h : {outRead, outWrite, errRead, errWrite})
            CloseHandle(h);
        return result;
    }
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
    const DWORD startError = started ? 0 : GetLastError();
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    CloseHandle(inRead);
    CloseHandle(inWrite);
    if (started)
    {
        std::atomic<bool> ended{false};
        std::thread outReader(drain, outRead, std::ref(result.out), std::cref(ended));
        std::thread errReader(drain, errRead, std::ref(result.err), std::cref(ended));
        result.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
        if (!result.finished)
        {
            ADD_FAILURE() << narrow(exe) << " did not end within " << timeoutMs << " ms";
            TerminateProcess(process.hProcess, 1000);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        ended = true;
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        outReader.join();
        errReader.join();
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    else
    {
        ADD_FAILURE() << "CreateProcessW of " << narrow(exe) << " failed: " << systemError(startError);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}

// Runs "<name>.exe <arguments>" from beside the test executable; waits at most timeoutMs.
inline Result run(const wchar_t* name, const std::wstring& arguments, DWORD timeoutMs = 120000)
{
    return runFile(programPath(name), arguments, nullptr, timeoutMs);
}

} // namespace ChildRun
