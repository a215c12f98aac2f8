#include "setup/installer/InUseRemover.h"

#include <windows.h>

#include <deque>
#include <optional>
#include <vector>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"
#include "framework/core/KeyOrder.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/TextPrinter.h"
#include "framework/platform/FileIOException.h"
#include "framework/platform/FileIdentity.h"
#include "framework/platform/FolderNotEmptyException.h"
#include "framework/platform/IDirectoryIterator.h"
#include "framework/platform/PathSeparators.h"
#include "framework/platform/SystemPath.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/packages/FolderPath.h"
#include "setup/packages/MessageLine.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// The name after the last separator (or drive colon).
ConstStringT<wchar_t> lastComponent(const String& path)
{
    const wchar_t* text = path.getData();
    std::size_t start = path.getLength();
    while (start > 0 && !isPathSeparator(text[start - 1]) && text[start - 1] != L':')
        --start;
    return ConstStringT<wchar_t>(text + start, path.getLength() - start);
}

// The entry is a junction or a symbolic link: removed as an entry of its own, never listed.
bool isLink(const String& path)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(systemPath(path.getConstStr()).cStr(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return isLinkEntry(found.dwFileAttributes, found.dwReserved0);
}

bool exists(const String& path)
{
    return GetFileAttributesW(systemPath(path.getConstStr()).cStr()) != INVALID_FILE_ATTRIBUTES;
}

class Remover
{
public:
    Remover(EraseNameRandom_t& random, bool leftovers, const RefCntPtr<ISeqFileHandle>& output)
        : generator(random), leftoversOnly(leftovers), out(SeqFileOutput(output)), files(getFileService())
    {
    }

    bool run(const String& path)
    {
        queue.emplace_back(withoutTrailingSeparators(path), true);
        while (!queue.empty())
        {
            const PathQueueItem_t item = queue.front();
            queue.pop_front();
            try
            {
                handle(item);
            }
            catch (const Exception& error)
            {
                out("Can't remove: %1 - exception: %2\n") << item.path << messageLine(error.getOwnMessage());
                // Whatever was to go and is still there stays behind (a folder in use, no access).
                if (removing && exists(item.path))
                    left = true;
            }
        }
        while (!deferred.empty())
        {
            const PathQueueItem_t item = deferred.back();
            deferred.pop_back();
            removeDeferred(item);
        }
        return left;
    }

private:
    void handle(const PathQueueItem_t& item)
    {
        removing = !leftoversOnly;
        bool folder;
        {
            RefCntPtr<IDirectoryIterator> found = files.getFileInfo(item.path.getConstStr());
            const IDirectoryIterator::IFileInformation& info = found->info();
            folder = info.type == IDirectoryIterator::typeFolder;
            leftoverName = isEraseLeftover(info.name);
        }
        // In leftovers-only mode ordinary entries are only walked: failing on them leaves nothing behind.
        removing = !leftoversOnly || leftoverName;
        if (!folder)
            removeFile(item);
        else if (isLink(item.path))
            removeLink(item);
        else if (!leftoversOnly)
            removeFolder(item);
        else
            collectLeftovers(item);
    }

    void removeFile(const PathQueueItem_t& item)
    {
        try
        {
            files.remove(item.path.getConstStr());
        }
        catch (...)
        {
            left = true;
            rename(item.path, "Cannot remove file now (scheduled): %1\n");
            return;
        }
        out("Removed file %1\n") << item.path;
    }

    // The link itself goes (its target stays untouched); in leftovers-only mode only a leftover-named one.
    void removeLink(const PathQueueItem_t& item)
    {
        if (leftoversOnly && !leftoverName)
            return;
        files.removeFolder(item.path.getConstStr(), false);
        out("Removed directory: %1\n") << item.path;
    }

    void removeFolder(const PathQueueItem_t& item)
    {
        try
        {
            files.removeFolder(item.path.getConstStr(), false);
        }
        catch (const FileIOException&)
        {
            listFolder(item.path, false);
            deferred.push_back(item);
            return;
        }
        out("Removed directory: %1\n") << item.path;
    }

    void collectLeftovers(const PathQueueItem_t& item)
    {
        const bool ownLeftover = leftoverName;
        listFolder(item.path, true);
        if (ownLeftover)
            deferred.push_back(item);
    }

    // Queues the folder's entries: all of them, or only sub-folders and leftover-named files.
    void listFolder(const String& folder, bool onlyLeftovers)
    {
        const bool separated =
            folder.getLength() > 0 && isPathSeparator(folder.getData()[folder.getLength() - 1]);
        RefCntPtr<IDirectoryIterator> entries = files.openDirectory(folder.getConstStr());
        while (entries->getNext())
        {
            const IDirectoryIterator::IFileInformation& entry = entries->info();
            if (entry.type == IDirectoryIterator::typeDots)
                continue;
            if (onlyLeftovers && entry.type != IDirectoryIterator::typeFolder && !isEraseLeftover(entry.name))
                continue;
            queue.emplace_back(separated ? String(folder + entry.name) : String(folder + L"\\" + entry.name),
                               false);
        }
    }

    void removeDeferred(const PathQueueItem_t& item)
    {
        try
        {
            files.removeFolder(item.path.getConstStr(), false);
            out("Removed directory: %1\n") << item.path;
        }
        catch (const FolderNotEmptyException&)
        {
            left = true;
            if (!item.isTop && !isEraseLeftover(lastComponent(item.path)))
                rename(item.path, "Cannot remove directory now (scheduled): %1\n");
        }
        catch (const Exception& error)
        {
            // A folder that is some process's current folder: a sharing violation, not "not empty".
            out("Can't remove: %1 - exception: %2\n") << item.path << messageLine(error.getOwnMessage());
            if (exists(item.path))
                left = true;
        }
    }

    // Moves the entry to a leftover name in its own folder (the path cut at its own last separator, whatever
    // spelling the name has there: a short name, trailing dots or blanks); prints success or the failure.
    void rename(const String& path, const char* scheduledLine)
    {
        try
        {
            const std::size_t keep = path.getLength() - lastComponent(path).getLength();
            const String target(ConstStringT<wchar_t>(path.getData(), keep) + makeEraseName(generator));
            files.move(path.getConstStr(), target.getConstStr(), false);
        }
        catch (const Exception& error)
        {
            out("Can't rename: %1 - exception: %2\n") << path << messageLine(error.getOwnMessage());
            return;
        }
        out(scheduledLine) << path;
    }

    EraseNameRandom_t& generator;
    const bool leftoversOnly;
    TextPrinter<> out;
    WindowsFileService& files;
    std::deque<PathQueueItem_t> queue;
    // Folders waiting for their contents to go; the last one added is removed first.
    std::vector<PathQueueItem_t> deferred;
    bool left = false;
    // The name of the entry being handled is a leftover name.
    bool leftoverName = false;
    // The entry being handled is one the run means to remove.
    bool removing = false;
};

// The current folder, without trailing separators; empty when the system cannot tell it.
String currentFolder()
{
    std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr) + 1);
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size())
        return String();
    return withoutTrailingSeparators(String(buffer.data(), length));
}

// The folder that holds folder ("C:\a" for "C:\a\b", "C:\" for "C:\a"); empty for a root.
String parentFolder(const String& folder)
{
    if (isRootFolder(folder))
        return String();
    const std::size_t name = lastComponent(folder).getLength();
    return withoutTrailingSeparators(String(folder.getData(), folder.getLength() - name));
}

// The path is a root, the current folder or a folder that holds it: "C:\x\.." is the drive root, "x\.."
// the current folder. Beyond the text, the folders' identities are compared, so that no other spelling
// (a short name, another letter case, a second name of the volume) passes.
bool namesRootOrCurrentFolder(const String& path)
{
    const String full = withoutTrailingSeparators(fullPath(path.getConstStr()));
    if (isRootFolder(full))
        return true;
    const String current = currentFolder();
    if (full.getLength() <= current.getLength())
    {
        const ConstStringT<wchar_t> head(current.getData(), full.getLength());
        if (StringNoCaseOrder::compare(head, full.getConstStr()) == 0 &&
            (full.getLength() == current.getLength() || isPathSeparator(current.getData()[full.getLength()])))
            return true;
    }
    const std::optional<FileIdentity> target = fileIdentity(full.getConstStr());
    if (!target)
        return false;
    if (target == volumeRootIdentity(full.getConstStr()))
        return true;
    for (String folder = current; !folder.isEmpty(); folder = parentFolder(folder))
        if (fileIdentity(folder.getConstStr()) == target)
            return true;
    return false;
}

} // namespace

bool removeFilesAndFolders(EraseNameRandom_t& generator, bool leftoversOnly,
                           const RefCntPtr<ISeqFileHandle>& output, const String& path)
{
    Remover remover(generator, leftoversOnly, output);
    return remover.run(path);
}

bool isLinkEntry(std::uint32_t attributes, std::uint32_t reparseTag)
{
    // A reparse point whose tag the system does not tell (0, never a real tag) is not entered either.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag));
}

void checkRemovablePath(ConstStringT<wchar_t> path)
{
    const String text(path);
    const String trimmed = withoutTrailingSeparators(text);
    if (isRootFolder(text) || trimmed == L"." || trimmed == L".." || namesRootOrCurrentFolder(text))
        throw ErrorMessageException(
            CORVANE_LOC("TrmSetup::checkRemovablePath"),
            String(L"Refusing to remove '" + text +
                   L"': an empty path, a drive root or the current folder is never removed"));
}

} // namespace TrmSetup
