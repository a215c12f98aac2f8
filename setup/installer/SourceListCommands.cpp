// The source-list commands: -S merges the lines of a list into the installation folder's sources.inf, -R
// appends paths to it, -M walks a tree of source lists along their "$" lines. None of them takes the
// installation lock.
#include <windows.h>

#include <optional>

#include "framework/core/AsciiCase.h"
#include "framework/core/AutoArrayT.h"
#include "framework/core/ErrorMessageException.h"
#include "framework/core/IOBuffer.h"
#include "framework/core/KeyOrder.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/Set.h"
#include "framework/core/TextPrinter.h"
#include "framework/platform/CanonicalPath.h"
#include "framework/platform/FileIdentity.h"
#include "framework/platform/LogObject.h"
#include "framework/platform/OpenWhenFree.h"
#include "framework/platform/PrivateFolder.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/installer/TrmSetup_t.h"
#include "setup/packages/PathSeparator.h"
#include "setup/packages/SourceListReader_t.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// The walk reads at most this many levels of lists, the top one included.
constexpr std::size_t maxListDepth = 64;
// How long an append waits for another writer of the list (a second -S or -R) to let it go.
constexpr std::int32_t appendWaitMs = 20000;

String sourceListOf(const String& folder)
{
    return String(appendPathSeparator(folder) + ConstStringT<wchar_t>(L"sources.inf"));
}

RefCntPtr<ISeqFileHandle> openList(const String& path, unsigned int flags = 0)
{
    return RefCntPtr<ISeqFileHandle>(
        new IOBuffer<4096>(getFileService().openSeqFile(path, IFileIOServices::fileOpenRead, flags)));
}

// Opens the list for appending, it and its missing parent folders created. Readers may stay; another writer
// holds it only for a moment, so it is waited for until appendWaitMs have passed.
RefCntPtr<ISeqFileHandle> openForAppend(const String& path)
{
    return openSeqFileWhenFree(path.getConstStr(), IFileIOServices::fileOpenWrite,
                               IFileIOServices::openAppend | IFileIOServices::openCreate |
                                   IFileIOServices::createPath | IFileIOServices::shareRead,
                               appendWaitMs);
}

// The target list of -S and -R: its lines (without regard to case) and the lines appended to it.
class TargetList
{
public:
    // Reads the lines of the folder's sources.inf; a list that cannot be read is logged at site.
    TargetList(const String& folder, const char* site) : folder(folder), path(sourceListOf(folder))
    {
        try
        {
            read();
        }
        catch (const Exception& e)
        {
            LogObject log(CORVANE_LOC(site));
            log.warning("Unable to read source list: %1") << e.getMessage();
        }
    }

    // Opens the list for appending, the installation folder made as the installer makes it
    // (Installer_t::checkInstallFolder). Once no other writer can change the list, it is read again: the
    // lines another -S or -R appended meanwhile are known, and the list's last byte is the true one.
    void open()
    {
        if (!folder.isEmpty() && !isUrl(folder))
            createPrivateFolders(folder.getConstStr(), programFolderAccess);
        file = openForAppend(path);
        read();
        out.emplace(SeqFileOutput(file));
    }

    // Writes the line unless the list holds it already (ignoring case). The first line written to a list
    // whose last line has no line end is preceded by one, so the two lines stay apart.
    void add(const String& line)
    {
        bool exists = false;
        known.insert(line, &exists);
        if (exists)
            return;
        if (lineEnd[0] != L'\0')
        {
            (*out)("%1") << lineEnd;
            lineEnd = L"";
        }
        (*out)("%1\n") << line;
    }

private:
    // Takes the list's lines into the known ones; a writer holding it for appending does not stop this.
    void read()
    {
        SourceListReader_t reader(openList(path, IFileIOServices::shareWrite));
        String line;
        while (reader.getNext(line))
            known.insert(line);
        const int last = reader.getLastByte();
        lineEnd = last == -1 || last == '\n' ? L"" : last == '\r' ? L"\n" : L"\r\n";
    }

    String folder;
    String path;
    Set<String, StringNoCaseOrder> known;
    // What goes before the first appended line.
    const wchar_t* lineEnd = L"";
    RefCntPtr<ISeqFileHandle> file;
    std::optional<TextPrinter<>> out;
};

// The folder a source list lives in, as one text for all its spellings: its file identity where it can be
// opened (short names, links, shares), else its canonical path; a URL as it is.
String walkKey(const String& folder)
{
    if (isUrl(folder))
        return folder;
    if (const std::optional<FileIdentity> identity = fileIdentity(folder.getConstStr()))
    {
        wchar_t key[1 + 8 + 1 + 16 + 1];
        key[0] = L'#';
        key[9] = L':';
        key[26] = L'\0';
        for (int i = 0; i < 8; ++i)
            key[8 - i] = L"0123456789ABCDEF"[(identity->volume >> (4 * i)) & 0xF];
        for (int i = 0; i < 16; ++i)
            key[25 - i] = L"0123456789ABCDEF"[(identity->index >> (4 * i)) & 0xF];
        return String(key);
    }
    return canonicalPath(appendPathSeparator(folder).getConstStr());
}

// The folders of the levels above the one being read, and every folder whose list was read: a folder is
// visited once however many lists name it, so lists that name one folder by several spellings take no
// more than one read per folder.
struct Walk
{
    AutoArrayT<String> above;
    Set<String, StringNoCaseOrder> visited;
};

// One level of the -M walk; walk.above holds the folders of the levels above it and is given back so.
std::int32_t moveLevel(const String& source, const String& target, Walk& walk)
{
    static const char* const site = "TrmSetup::TrmSetup_t::moveRepository";
    const std::size_t depth = walk.above.getCount();
    std::int32_t result = 0;
    try
    {
        const String list = sourceListOf(source);
        const String key = walkKey(source);
        for (const String& above : walk.above)
            if (equalsAsciiNoCase(above.getConstStr(), key.getConstStr()))
                throw ErrorMessageException(CORVANE_LOC(site),
                                            String(L"Source list names a folder above it: ") + list);
        if (depth >= maxListDepth)
            throw ErrorMessageException(CORVANE_LOC(site), String(L"Source lists nested too deep: ") + list);
        bool visited = false;
        walk.visited.insert(key, &visited);
        if (visited)
            return 0;
        SourceListReader_t reader(openList(list));
        walk.above.add(key);
        String line;
        while (reader.getNext(line))
        {
            if (line.getData()[0] != L'$')
                continue;
            const ConstStringT<wchar_t> rest(line.getData() + 1, line.getLength() - 1);
            moveLevel(String(source + rest), String(target + rest), walk);
        }
    }
    catch (const Exception& e)
    {
        LogObject log(CORVANE_LOC(site));
        log.warning("Exception during move: %1") << e.getMessage();
        result = 2;
    }
    walk.above.trunc(walk.above.getCount() - depth);
    return result;
}

} // namespace

void TrmSetup_t::mergeSourceList(ConstStringT<wchar_t> installFolder, ConstStringT<wchar_t> file)
{
    TargetList target(String(installFolder), "TrmSetup::TrmSetup_t::mergeSourceList");
    SourceListReader_t given(openList(String(file)));
    target.open();
    String line;
    while (given.getNext(line))
        target.add(line);
}

void TrmSetup_t::addPathToSourceList(const String& installFolder, CmdLineItems paths)
{
    TargetList target(installFolder, "TrmSetup::TrmSetup_t::addPathToSourceList");
    target.open();
    for (std::size_t i = 0; i < paths.getCount(); ++i)
        target.add(String(paths.getData()[i]));
}

std::int32_t TrmSetup_t::moveRepository(ConstStringT<wchar_t> source, ConstStringT<wchar_t> target)
{
    Walk walk;
    return moveLevel(String(source), String(target), walk);
}

} // namespace TrmSetup
