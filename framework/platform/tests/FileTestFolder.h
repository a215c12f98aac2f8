// Test fixture support: a fresh folder under the system's temporary folder, removed with everything in it
// when the test ends; small helpers to write and read whole files with plain system calls.
#pragma once

#include <windows.h>

#include <string>

#include "framework/core/ISeqFileHandle.h"
#include "framework/core/String.h"

namespace CorvaneTest
{

// Removes a tree with plain system calls (independent of the code under test).
inline void removeTree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring full = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            {
                removeTree(full);
            }
            else
            {
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

class TestFolder
{
public:
    TestFolder()
    {
        static LONG counter = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"corvane-files-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(InterlockedIncrement(&counter)) + L"-" + std::to_wstring(GetTickCount());
        CreateDirectoryW(root.c_str(), nullptr);
    }
    ~TestFolder() { removeTree(root); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The full name of an entry in the folder.
    std::wstring operator/(const std::wstring& name) const { return root + L"\\" + name; }
    const std::wstring& path() const { return root; }

private:
    std::wstring root;
};

inline bool exists(const std::wstring& name)
{
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void writeFile(const std::wstring& name, const std::string& content)
{
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    if (!content.empty())
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &put, nullptr);
    CloseHandle(file);
}

// The whole content, or "<missing>" when the file cannot be opened.
inline std::string readFile(const std::wstring& name)
{
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

inline Corvane::String str(const std::wstring& text)
{
    return Corvane::String(text.c_str(), text.size());
}

// Everything the stream gives until it reads nothing more.
inline std::string readAll(Corvane::ISeqFileHandle& stream)
{
    std::string content;
    char buffer[4096];
    while (std::size_t got = stream.read(buffer, sizeof buffer))
        content.append(buffer, got);
    return content;
}

inline std::string narrow(const Corvane::String& text)
{
    const auto utf8 = text.getUtf8();
    return std::string(utf8.getData() ? utf8.getData() : "", utf8.getLength());
}

// The system's own text for an error number, as the error messages render it: without its line end.
inline std::string systemText(DWORD error)
{
    wchar_t text[2048] = L"<n/a>";
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 2048, nullptr) == 0)
        lstrcpyW(text, L"<n/a>");
    std::string result = narrow(Corvane::String(text));
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' '))
        result.pop_back();
    return result;
}

// The folder of the running test executable (helper programs are built beside it).
inline std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L'\\'));
}

} // namespace CorvaneTest
