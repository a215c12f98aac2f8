// purgex: removes files and folders even when they are in use (what stays gets a leftover name); after
// "-c", only the leftovers below the following paths are removed. Exit code 1 when something stayed.
#include <windows.h>

#include <exception>
#include <vector>

#include "framework/core/Exception.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/String.h"
#include "framework/core/TextPrinter.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/EraseNameRandom_t.h"
#include "setup/installer/InUseRemover.h"

using namespace Corvane;
using namespace TrmSetup;

namespace
{

const char* const helpText =
    "Removes files and folders even if they are in use\n\nusage: purgex.exe [-c] files/folders...\n\n"
    "Program trues to remove specified file or folder. Folder\ndon't need to be empty (it removes inside "
    "files "
    "before)\nIf file is in use, it is renamed and program returns 1 as exit code \n\nIn this case, you can "
    "run "
    "program again later with switch -c, \nwhich process specified folder and searches folders for "
    "renamed\nfiles, "
    "and tries to remove them while returning 1 if unsuccessful\n\nInstaller can use program to remove "
    "installed "
    "files for uninstall\nAfter uninstallation is complete, installer can clean renamed files\nand register "
    "this "
    "program to RunOnce into registry to perform\ncleanup after reboot\n";

// Runs the remover on every collected path in the given mode; true when something stayed.
bool processPaths(std::vector<String>& paths, bool leftoversOnly, const RefCntPtr<ISeqFileHandle>& output)
{
    bool left = false;
    for (const String& path : paths)
    {
        // Checked just before this path's own removal, not for the whole list up front: an
        // exception at the third path leaves the first two already processed.
        if (!leftoversOnly)
            checkRemovablePath(path.getConstStr());
        EraseNameRandom_t generator;
        // A path that stays does not end the loop; the remaining ones are still tried.
        if (removeFilesAndFolders(generator, leftoversOnly, output, path))
            left = true;
    }
    // Emptied so that the next call from run does not process these paths again in the other mode.
    paths.clear();
    return left;
}

// Paths are collected and handled in batches, so the mode depends on position: "a -c b" removes a
// in full, then only the leftovers below b. Returns 2 without arguments, 1 when something stayed,
// otherwise 0.
int run(int argc, wchar_t** argv)
{
    const RefCntPtr<ISeqFileHandle> output = getFileService().openStdFile(1);
    if (argc < 2)
    {
        TextPrinter<> out{SeqFileOutput(output)};
        out(helpText);
        return 2;
    }
    std::vector<String> paths;
    bool leftoversOnly = false;
    bool left = false;
    for (int i = 1; i < argc; ++i)
    {
        if (lstrcmpW(argv[i], L"-c") == 0)
        {
            // The paths so far are processed before the mode changes. The call stands left of "||"
            // because an earlier true would otherwise skip it. A second "-c" just ends another
            // batch in leftovers mode.
            left = processPaths(paths, leftoversOnly, output) || left;
            leftoversOnly = true;
        }
        else
        {
            paths.emplace_back(argv[i]);
        }
    }
    // Handles the paths after the last "-c", or all of them when there was none; an empty list
    // gives false.
    left = processPaths(paths, leftoversOnly, output) || left;
    return left ? 1 : 0;
}

// Lists the arguments from index 0, the program name, so the failing call can be seen whole on
// standard error.
void reportError(const String& text, int argc, wchar_t** argv)
{
    TextPrinter<> out{SeqFileOutput(getFileService().openStdFile(2))};
    out("Exception: %1\n") << text;
    for (int i = 0; i < argc; ++i)
        out("Argument %1: %2\n") << static_cast<std::uint32_t>(i) << argv[i];
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        return run(argc, argv);
    }
    catch (const Exception& error)
    {
        reportError(error.getMessage(), argc, argv);
    }
    catch (const std::exception& error)
    {
        reportError(String(error.what()), argc, argv);
    }
    // Reached only after a reported exception, which keeps this code apart from the 0, 1 and 2
    // that run returns.
    return -1;
}
