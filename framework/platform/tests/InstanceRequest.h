// Test helpers for single instances: a child program left running (ended by the guard when the test ends)
// and a hand-made request block posted to an instance window, as another process would send it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ChildRun.h"

namespace InstanceTest
{

// "<name>.exe <arguments>" started without pipes; the guard ends it when it still runs.
class RunningChild
{
public:
    RunningChild(const wchar_t* name, const std::wstring& arguments)
    {
        const std::wstring exe = ChildRun::programPath(name);
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info))
        {
            CloseHandle(info.hThread);
            process = info.hProcess;
        }
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild()
    {
        if (process == nullptr)
            return;
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(process, 1000);
            WaitForSingleObject(process, 60000);
        }
        CloseHandle(process);
    }

    [[nodiscard]] bool started() const { return process != nullptr; }
    // The exit code once it ended within timeoutMs, else STILL_ACTIVE.
    DWORD exitCode(DWORD timeoutMs)
    {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &code);
        return code;
    }

private:
    HANDLE process = nullptr;
};

// Polls until found() is true or timeoutMs has passed; the result of the last try.
template <class F> bool waitUntil(F found, DWORD timeoutMs = 60000)
{
    const DWORD begin = GetTickCount();
    while (!found())
    {
        if (GetTickCount() - begin > timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

// A request block made by hand: a page-file section of one page (filled with a byte), its view and a reply
// event. The header and data are written as the test wishes.
class RawRequest
{
public:
    explicit RawRequest(unsigned char fill = 0)
    {
        section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, blockSize, nullptr);
        view = static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        std::memset(view, fill, blockSize);
    }
    RawRequest(const RawRequest&) = delete;
    RawRequest& operator=(const RawRequest&) = delete;
    ~RawRequest()
    {
        UnmapViewOfFile(view);
        CloseHandle(section);
        CloseHandle(event);
    }

    static constexpr DWORD blockSize = 4096;

    // Request size, reply capacity, then the data at offset 12.
    void set(std::uint32_t size, std::uint32_t capacity, const std::string& data = std::string())
    {
        std::memcpy(view, &size, 4);
        std::memcpy(view + 4, &capacity, 4);
        std::memcpy(view + 12, data.data(), data.size());
    }

    // Posts the request to the window of the instance process. With passOwnId the instance takes the
    // handles from this process; otherwise they are duplicated into it first, marked inheritable as a
    // requester hands them over.
    bool post(HWND window, DWORD instanceId, bool passOwnId = false)
    {
        if (passOwnId)
        {
            setEventValue(event);
            return PostMessageW(window, 0x8000, reinterpret_cast<WPARAM>(section),
                                static_cast<LPARAM>(GetCurrentProcessId())) != FALSE;
        }
        HANDLE instance = OpenProcess(PROCESS_DUP_HANDLE, FALSE, instanceId);
        HANDLE remoteEvent = nullptr;
        HANDLE remoteSection = nullptr;
        const bool duplicated = instance != nullptr &&
                                DuplicateHandle(GetCurrentProcess(), event, instance, &remoteEvent, 0, TRUE,
                                                DUPLICATE_SAME_ACCESS) &&
                                DuplicateHandle(GetCurrentProcess(), section, instance, &remoteSection, 0,
                                                TRUE, DUPLICATE_SAME_ACCESS);
        if (instance != nullptr)
            CloseHandle(instance);
        if (!duplicated)
            return false;
        setEventValue(remoteEvent);
        return PostMessageW(window, 0x8000, reinterpret_cast<WPARAM>(remoteSection), 0) != FALSE;
    }
    // The handle values as the instance finds them, for a test that forges them.
    void setEventValue(HANDLE value)
    {
        const std::uint32_t word = HandleToULong(value);
        std::memcpy(view + 8, &word, 4);
    }

    bool answered(DWORD timeoutMs) { return WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0; }
    [[nodiscard]] std::uint32_t replySize() const
    {
        std::uint32_t size;
        std::memcpy(&size, view + 4, 4);
        return size;
    }
    [[nodiscard]] std::int32_t replyCode() const
    {
        std::int32_t code;
        std::memcpy(&code, view + 12, 4);
        return code;
    }
    [[nodiscard]] const unsigned char* data() const { return view + 12; }
    [[nodiscard]] HANDLE getSection() const { return section; }
    [[nodiscard]] HANDLE getEvent() const { return event; }

private:
    HANDLE section = nullptr;
    HANDLE event = nullptr;
    unsigned char* view = nullptr;
};

} // namespace InstanceTest
