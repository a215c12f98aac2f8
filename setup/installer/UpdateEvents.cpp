// Installer_t: update events: the programs that scripts listed in the schupdate file (one full path per
// line) run once, in code-unit order, after the next update; the file is deleted before any of them runs.
#include <exception>

#include "framework/core/FltChain.h"
#include "framework/core/IOBuffer.h"
#include "framework/core/SeqFileInput.h"
#include "framework/core/SmallAlloc.h"
#include "framework/core/TextScanner.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/Process.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/Installer_t.h"

using namespace Corvane;

namespace TrmSetup
{

// Collects the listed paths into a local set, deletes the list, then starts the entries one at a
// time, waiting for each to end. A std::exception in any of these stages is logged as a warning
// and the next stage still runs. updatePackages calls this after saveLocal, so the new package
// state is already recorded when the programs start.
void Installer_t::runUpdateEvent()
{
    LogObject log(CORVANE_LOC("TrmSetup::Installer_t::runUpdateEvent"));
    WindowsFileService& files = getFileService();
    const String path = getSchUpdatePath();
    NameSet_t entries;
    try
    {
        RefCntPtr<ISeqFileHandle> file = files.openSeqFile(path, IFileIOServices::fileOpenRead, 0);
        using Utf8Chain = FltChain<SeqFileInput, Utf8ToWideReader<SeqFileInput>>;
        TextScanner<wchar_t, SmallAlloc<512>> lines(
            Utf8Chain(SeqFileInput(RefCntPtr<ISeqFileHandle>(new IOBuffer<4096>(file)))));
        while (lines.readLine())
        {
            const String line(lines[1].text());
            // Checked while reading, before any program runs: an entry that cannot be opened now
            // is dropped without a log line, even if an earlier entry would create it. A path
            // listed twice is kept once.
            if (!line.isEmpty() && files.canOpenFile(line.getConstStr(), IFileIOServices::fileOpenRead))
                entries.insert(line);
        }
    }
    catch (const std::exception& e)
    {
        // Entries inserted before the failure stay in the set and still run.
        log.warning("runUpdateEvent: %1") << e.what();
    }
    // The reader's locals ended with the block above, releasing their references to the file
    // before it is deleted. If deletion fails, the programs run anyway and the list stays for the
    // next update.
    try
    {
        files.remove(path.getConstStr());
    }
    catch (const std::exception& e)
    {
        log.warning("runUpdateEvent: %1") << e.what();
    }
    for (NameSet_t::Iterator it = entries.getFwIter(); it.hasItems();)
    {
        const String& entry = it.getNext();
        try
        {
            Process child(entry);
            child.setCurrentDir(getScriptFolder());
            child.setStdOutErr(childOutput);
            child.setBreakaway();
            buildScriptEnvironment(child);
            child.start();
            child.wait();
            // Signed, so 0xFFFFFFFF is logged as -1.
            const std::int32_t code = static_cast<std::int32_t>(child.getExitCode());
            if (code != 0)
                log.warning("runUpdateEvent: '%1' exited with %2") << entry << code;
        }
        catch (const std::exception& e)
        {
            log.warning("runUpdateEvent: '%1' caused exception: %2") << entry << e.what();
        }
    }
}

} // namespace TrmSetup
