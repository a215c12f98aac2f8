// The tools folder of one run: the size of trmsetup.exe and of the INSTALLTOOLS resources it carries, and
// the time to make a tools folder and write every tool into it (as each installer run does), against one
// CopyFileW of a file holding the same bytes, alternating, best of several rounds.
//   bench_ToolsFolderBench [<trmsetup.exe>]   (default: ..\setup\installer\trmsetup.exe beside bench\)
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/BenchTimer.h"
#include "setup/packages/TempFld_t.h"

using namespace TrmSetup;

namespace
{

const int rounds = 9;

// Cutting at the last backslash twice removes first the program's name and then its folder:
// C:\out\bench\b.exe becomes C:\out, to which the relative path is added.
std::wstring defaultProgram()
{
    wchar_t self[MAX_PATH];
    // The call fills self before the constructor reads it, because arguments are evaluated first;
    // its return value is the length of the path.
    std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    path.resize(path.find_last_of(L'\\'));
    path.resize(path.find_last_of(L'\\'));
    return path + L"\\setup\\installer\\trmsetup.exe";
}

// Called by EnumResourceNamesW once per resource. The LONG_PTR carries the address of the caller's
// string, to which the bytes are appended end to end; TRUE asks for the next resource.
BOOL CALLBACK addTool(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR bytes)
{
    const HRSRC found = FindResourceW(module, name, type);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    reinterpret_cast<std::string*>(bytes)->append(data, SizeofResource(module, found));
    return TRUE;
}

// True only if the file could be opened and all bytes were written; a short write counts as a
// failure. A file already at that path is replaced.
bool writeFile(const std::wstring& path, const std::string& bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool done = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                      written == bytes.size();
    CloseHandle(file);
    return done;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring program = argc > 1 ? argv[1] : defaultProgram();
    WIN32_FILE_ATTRIBUTE_DATA info;
    // Mapped as data, the program runs no code of its own, yet its resources can be found and
    // read. The module has to stay loaded until the last loadFromRes below.
    const HMODULE module =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr || !GetFileAttributesExW(program.c_str(), GetFileExInfoStandard, &info))
    {
        std::printf("cannot load %ls: %lu\n", program.c_str(), GetLastError());
        return 1;
    }
    std::string tools;
    EnumResourceNamesW(module, L"INSTALLTOOLS", addTool, reinterpret_cast<LONG_PTR>(&tools));

    // The same bytes in one file, copied by the system in one call.
    wchar_t temp[MAX_PATH];
    const std::wstring folder(temp, GetTempPathW(MAX_PATH, temp));
    const std::wstring source = folder + L"bench_tools_folder_source.tmp";
    const std::wstring target = folder + L"bench_tools_folder_target.tmp";
    if (!writeFile(source, tools))
    {
        std::printf("cannot write %ls\n", source.c_str());
        return 1;
    }
    // Start values in seconds, far above a real measurement, so the first round replaces them.
    double toolsFolder = 1e9, copy = 1e9;
    for (int r = 0; r < rounds; ++r)
    {
        double start = BenchTimer::now();
        {
            // The clock starts before the folder object is made and is read before the block ends,
            // so construction and writing are counted while the destructor is not.
            TempFld_t folderOfRun;
            folderOfRun.loadFromRes(module);
            const double t = BenchTimer::now() - start;
            toolsFolder = t < toolsFolder ? t : toolsFolder;
        }
        // Removes the copy of the round before, outside the timed span, so that CopyFileW creates
        // a new file each time. In the first round there may be nothing to delete, which does no
        // harm.
        DeleteFileW(target.c_str());
        start = BenchTimer::now();
        if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
        {
            std::printf("CopyFileW failed: %lu\n", GetLastError());
            return 1;
        }
        const double t = BenchTimer::now() - start;
        copy = t < copy ? t : copy;
    }
    DeleteFileW(target.c_str());
    DeleteFileW(source.c_str());
    FreeLibrary(module);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    const unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    std::printf("%ls: %llu bytes (%.2f MB), tools %zu bytes (%.2f MB)\n", program.c_str(), size,
                static_cast<double>(size) / 1048576.0, tools.size(),
                static_cast<double>(tools.size()) / 1048576.0);
    // A ratio above 1 means that making the folder took longer than the single copy.
    std::printf(
        "tools folder written, best of %d: %.2f ms; CopyFileW of the same bytes %.2f ms; ratio %.2f\n",
        rounds, toolsFolder * 1000, copy * 1000, toolsFolder / copy);
    return 0;
}
