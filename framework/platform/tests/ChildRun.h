// Test helper: runs a helper program (built beside the test executable) with inheritable pipes as its
// standard handles and collects its exit code, standard output and standard error.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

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

inline void drain(HANDLE pipe, std::string& into)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0)
        into.append(buffer, got);
}

// Runs "<name>.exe <arguments>"; waits at most timeoutMs. A failed start is a test failure that says why.
inline Result run(const wchar_t* name, const std::wstring& arguments, DWORD timeoutMs = 120000)
{
    Result result;
    const std::wstring exe = programPath(name);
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
                                        nullptr, &startup, &process);
    const DWORD startError = started ? 0 : GetLastError();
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
        {
            ADD_FAILURE() << narrow(exe) << " did not end within " << timeoutMs << " ms";
            TerminateProcess(process.hProcess, 1000);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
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

} // namespace ChildRun
