// Test helpers for the remover and the folder clean-up: the folder of the test executables, a captured
// output stream, a helper program that keeps its executable in use, and a file held open without delete
// sharing.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "InstallerTestSupport.h"
#include "framework/core/ISeqFileHandle.h"
#include "framework/core/RefCntPtr.h"
#include "framework/platform/IFileIOServices.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/tests/ChildRun.h"

namespace TrmSetupTest
{

inline fs::path testProgramFolder()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path();
}

// A file the remover's lines go to; text() reads them back as UTF-8.
class CapturedOutput
{
public:
    explicit CapturedOutput(const fs::path& file) : path(file)
    {
        stream = Corvane::getFileService().openSeqFile(
            Corvane::String(file.wstring().c_str()), Corvane::IFileIOServices::fileOpenWrite,
            Corvane::IFileIOServices::openCreate | Corvane::IFileIOServices::openTruncate |
                Corvane::IFileIOServices::shareRead);
    }
    [[nodiscard]] std::string text() const { return readFile(path); }
    // The lines without their CR LF ends.
    [[nodiscard]] std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        const std::string all = text();
        std::size_t start = 0;
        for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
            result.push_back(all.substr(start, end - start));
        if (start < all.size())
            result.push_back(all.substr(start));
        return result;
    }

    fs::path path;
    Corvane::RefCntPtr<Corvane::ISeqFileHandle> stream;
};

// A copy of sleeper.exe at exe, started (in currentFolder when one is given); it keeps running (its
// executable in use, its current folder held) until stop().
class RunningProgram
{
public:
    RunningProgram(const fs::path& exe, const fs::path& control, const fs::path& currentFolder = fs::path())
        : stopFile(control / L"stop")
    {
        fs::create_directories(exe.parent_path());
        fs::create_directories(control);
        fs::copy_file(testProgramFolder() / L"sleeper.exe", exe, fs::copy_options::overwrite_existing);
        const fs::path startedFile = control / L"started";
        std::wstring command =
            L"\"" + exe.wstring() + L"\" \"" + stopFile.wstring() + L"\" \"" + startedFile.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            currentFolder.empty() ? nullptr : currentFolder.wstring().c_str(), &startup,
                            &info))
        {
            ADD_FAILURE() << "CreateProcessW failed: " << ChildRun::systemError(GetLastError());
            return;
        }
        CloseHandle(info.hThread);
        process = info.hProcess;
        for (int waited = 0; waited < 20000 && !fs::exists(startedFile); waited += 10)
            Sleep(10);
    }
    ~RunningProgram() { stop(); }
    [[nodiscard]] bool isRunning() const { return process != nullptr; }
    void stop()
    {
        if (process == nullptr)
            return;
        writeFile(stopFile, "");
        WaitForSingleObject(process, 20000);
        CloseHandle(process);
        process = nullptr;
    }

private:
    fs::path stopFile;
    HANDLE process = nullptr;
};

// A file held open for reading without delete sharing: it can be neither deleted nor moved.
class HeldFile
{
public:
    explicit HeldFile(const fs::path& file)
    {
        writeFile(file, "held");
        handle = CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    }
    ~HeldFile() { release(); }
    [[nodiscard]] bool isHeld() const { return handle != INVALID_HANDLE_VALUE; }
    void release()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// The system's short (8.3) form of an existing path; the path itself when it has none.
inline std::wstring shortName(const std::wstring& path)
{
    wchar_t buffer[1024];
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, 1024);
    return length != 0 && length < 1024 ? std::wstring(buffer, length) : path;
}

// The names of a folder's entries.
inline std::set<std::wstring> entryNames(const fs::path& folder)
{
    std::set<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().wstring());
    return names;
}

} // namespace TrmSetupTest
