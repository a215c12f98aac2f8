// Many small file operations through the file service (create and write, look up, move, delete: each
// name goes to the system in its extended form) against the same system calls on the names as given, in
// the same run, alternating, best of several rounds. Prints the times and the ratio.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchTimer.h"
#include "framework/platform/IDirectoryIterator.h"
#include "framework/platform/WindowsFileService.h"

using namespace Corvane;

namespace
{

const int rounds = 5;
const int files = 2000;

std::wstring currentFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    return std::wstring(buffer, length);
}

void throughService(const std::vector<std::wstring>& names)
{
    WindowsFileService& service = getFileService();
    for (const std::wstring& name : names)
    {
        const String file(name.c_str());
        service.openSeqFile(file, IFileIOServices::fileOpenWrite, IFileIOServices::openCreate)->write("x", 1);
        service.getFileInfo(file);
        const String moved(String(file + L".moved"));
        service.move(file, moved, false);
        service.remove(moved);
    }
}

void throughSystem(const std::vector<std::wstring>& names)
{
    for (const std::wstring& name : names)
    {
        const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(h, "x", 1, &put, nullptr);
        CloseHandle(h);
        WIN32_FIND_DATAW found;
        FindClose(FindFirstFileW(name.c_str(), &found));
        const std::wstring moved = name + L".moved";
        MoveFileExW(name.c_str(), moved.c_str(), 0);
        DeleteFileW(moved.c_str());
    }
}

} // namespace

int wmain()
{
    const std::wstring folder = currentFolder() + L"\\bench_small_file_ops";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<std::wstring> names;
    names.reserve(files);
    for (int i = 0; i < files; ++i)
        names.push_back(folder + L"\\file " + std::to_wstring(i) + L".txt");
    double service = 1e9, system = 1e9;
    for (int r = 0; r < rounds; ++r)
    {
        double start = BenchTimer::now();
        throughService(names);
        const double a = BenchTimer::now() - start;
        start = BenchTimer::now();
        throughSystem(names);
        const double b = BenchTimer::now() - start;
        service = a < service ? a : service;
        system = b < system ? b : system;
    }
    RemoveDirectoryW(folder.c_str());
    std::printf("%d files created, looked up, moved and deleted, best of %d: file service %.1f ms, system "
                "calls %.1f ms, ratio %.2f\n",
                files, rounds, service * 1000, system * 1000, service / system);
    return 0;
}
