/*
 * Expands a pattern into single files and copies each one over its namesake in the target folder.
 * copyMatches walks the directory entries and passes each file to copyReplacing, which tries a
 * plain overwrite first and only then a rename, a second copy and a delete, in that order. An
 * exception from copyReplacing also ends the walk: files copied before it stay, later matches are
 * not tried.
 */
#include "tools/ferrox/CopyReplacing.h"

#include <windows.h>

#include <cstdlib>

#include "framework/core/ErrNoException.h"
#include "framework/core/Exception.h"
#include "framework/core/String.h"
#include "tools/knowpath/StdText.h"

using namespace Corvane;

namespace TrmTools
{

namespace
{

const char* const copySite = "TrmTools::copyReplacing";

String text(const std::wstring& value)
{
    return String(value.c_str(), value.size());
}

std::wstring leftoverName(const std::wstring& targetFolder)
{
    // With folder D:\out\, tick count 5000, process id 12 and random number 41 the name is
    // D:\out\~~erase~5000~12~41.$$$.
    return targetFolder + L"~~erase~" + std::to_wstring(GetTickCount()) + L'~' +
           std::to_wstring(GetCurrentProcessId()) + L'~' + std::to_wstring(std::rand()) + L".$$$";
}

void reportCopy(const std::wstring& source, const std::wstring& target)
{
    writeStdText(STD_OUTPUT_HANDLE, L"Copying file: " + source + L" => " + target + L"\n");
}

// The end of the folder part of a pattern: after its last backslash, slash or drive colon.
std::size_t folderPartLength(const std::wstring& pattern)
{
    // "C:\in\*.txt" gives 6, "D:*.txt" gives 2 and "*.txt" gives 0, an empty folder part.
    const std::size_t last = pattern.find_last_of(L"\\/:");
    return last == std::wstring::npos ? 0 : last + 1;
}

struct FindCloser
{
    HANDLE handle;
    ~FindCloser() { FindClose(handle); }
};

} // namespace

void copyReplacing(const std::wstring& source, const std::wstring& target, const std::wstring& targetFolder)
{
    reportCopy(source, target);
    if (CopyFileW(source.c_str(), target.c_str(), FALSE))
        return;

    Sleep(1);
    const std::wstring leftover = leftoverName(targetFolder);
    writeStdText(STD_OUTPUT_HANDLE, L"Renaming file: " + target + L" => " + leftover + L"\n");
    // Without flags the move neither replaces an existing leftover nor crosses volumes. A target
    // that does not exist fails here too, and the error then carries the rename's code.
    if (!MoveFileExW(target.c_str(), leftover.c_str(), 0))
        throw ErrNoWithDescException(CORVANE_LOC(copySite), GetLastError(),
                                     String(L"Unable to erase file: ") + text(target));

    reportCopy(source, target);
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
    {
        // Built before the move back, because that call can change the value GetLastError returns.
        ErrNoWithDescException failed(CORVANE_LOC(copySite), GetLastError(),
                                      String(L"Unable to copy file :") + text(target));
        // The user's file goes back to its place (over whatever the failed copy left there).
        if (!MoveFileExW(leftover.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            throw failed << ErrNoWithDescException(CORVANE_LOC(copySite), GetLastError(),
                                                   String(L"Unable to move the previous file back from ") +
                                                       text(leftover));
        throw failed;
    }
    writeStdText(STD_OUTPUT_HANDLE, L"Deleting temp file: " + leftover + L"\n");
    // The result is ignored: the new file is already in place, and a leftover still in use just
    // stays.
    DeleteFileW(leftover.c_str());
}

void copyMatches(const std::wstring& pattern, const std::wstring& targetFolder)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // Ends the search on every way out, including an exception from copyReplacing.
    FindCloser closer{find};
    // The search returns bare file names, so the source path needs the pattern's folder put back.
    const std::wstring folder = pattern.substr(0, folderPartLength(pattern));
    do
    {
        // continue jumps to the loop condition, so the search still advances.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        copyReplacing(folder + found.cFileName, targetFolder + found.cFileName, targetFolder);
    } while (FindNextFileW(find, &found));
}

} // namespace TrmTools
