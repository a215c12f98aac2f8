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
#include "framework/platform/TreeRemoval.h"
#include "framework/platform/WindowsFileService.h"
#include "framework/platform/WindowsPath.h"
#include "setup/packages/FolderPath.h"
#include "setup/packages/MessageLine.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

// The entry is a junction or a symbolic link: removed as an entry of its own, never listed.
bool isLink(const String& target)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(target.cStr(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return isLinkEntry(found.dwFileAttributes, found.dwReserved0);
}

bool exists(const String& target)
{
    return GetFileAttributesW(target.cStr()) != INVALID_FILE_ATTRIBUTES;
}

// A queued entry: the path its lines show (the caller's text for the top, joined with the names found
// below it) and the text the system calls take (the top made full once, the names below as found).
struct Entry
{
    PathQueueItem_t item;
    String target;
};

class Remover
{
public:
    Remover(EraseNameRandom_t& random, bool leftovers, const RefCntPtr<ISeqFileHandle>& output)
        : generator(&random), leftoversOnly(leftovers), files(getFileService())
    {
        out.emplace(SeqFileOutput(output));
    }
    // A leftovers-only walk that removes nothing and prints nothing: what it would remove goes to found.
    explicit Remover(std::vector<String>& found)
        : leftoversOnly(true), collected(&found), files(getFileService())
    {
    }

    bool run(const String& path)
    {
        const String top = withoutTrailingSeparators(path);
        topTarget = systemPath(top.getConstStr());
        queue.push_back(Entry{PathQueueItem_t(top, true), topTarget});
        while (!queue.empty())
        {
            const Entry entry = queue.front();
            queue.pop_front();
            try
            {
                handle(entry);
            }
            catch (const Exception& error)
            {
                // What cannot be read is passed over by the walk that only collects.
                if (collected != nullptr)
                    continue;
                (*out)("Can't remove: %1 - exception: %2\n")
                    << entry.item.path << messageLine(error.getOwnMessage());
                // Whatever was to go and is still there stays behind (a folder in use, no access).
                if (removing && exists(entry.target))
                    left = true;
            }
        }
        while (!deferred.empty())
        {
            const Entry entry = deferred.back();
            deferred.pop_back();
            if (collected != nullptr)
                collected->push_back(belowTop(entry));
            else
                removeDeferred(entry);
        }
        return left;
    }

private:
    void handle(const Entry& entry)
    {
        removing = !leftoversOnly;
        bool folder;
        {
            RefCntPtr<IDirectoryIterator> found = files.getFileInfo(entry.target.getConstStr());
            const IDirectoryIterator::IFileInformation& info = found->info();
            folder = info.type == IDirectoryIterator::typeFolder;
            leftoverName = isEraseLeftover(info.name);
        }
        // In leftovers-only mode ordinary entries are only walked: failing on them leaves nothing behind.
        removing = !leftoversOnly || leftoverName;
        if (isLink(entry.target))
        {
            // Only the remover itself takes a link away, as a link.
            if (collected == nullptr)
                removeLink(entry, folder);
        }
        else if (!folder)
        {
            if (collected != nullptr)
                collected->push_back(belowTop(entry));
            else
                removeFile(entry);
        }
        else if (!leftoversOnly)
            removeFolder(entry);
        else
            collectLeftovers(entry);
    }

    // The entry's path relative to the top path: empty for the top itself.
    [[nodiscard]] String belowTop(const Entry& entry) const
    {
        const ConstStringT<wchar_t> target = entry.target.getConstStr();
        std::size_t skip = topTarget.getLength();
        if (skip >= target.getLength())
            return String();
        if (skip != 0 && !isPathSeparator(topTarget.getData()[skip - 1]))
            ++skip;
        return String(ConstStringT<wchar_t>(target.getData() + skip, target.getLength() - skip));
    }

    void removeFile(const Entry& entry)
    {
        try
        {
            files.remove(entry.target.getConstStr());
        }
        catch (...)
        {
            left = true;
            rename(entry, "Cannot remove file now (scheduled): %1\n");
            return;
        }
        (*out)("Removed file %1\n") << entry.item.path;
    }

    // The link itself goes (its target stays untouched); in leftovers-only mode only a leftover-named one.
    void removeLink(const Entry& entry, bool folder)
    {
        if (leftoversOnly && !leftoverName)
            return;
        Corvane::removeLink(entry.target.getConstStr(), entry.item.path.getConstStr());
        (*out)(folder ? "Removed directory: %1\n" : "Removed file %1\n") << entry.item.path;
    }

    void removeFolder(const Entry& entry)
    {
        try
        {
            files.removeFolder(entry.target.getConstStr(), false);
        }
        catch (const FileIOException&)
        {
            listFolder(entry, false);
            deferred.push_back(entry);
            return;
        }
        (*out)("Removed directory: %1\n") << entry.item.path;
    }

    void collectLeftovers(const Entry& entry)
    {
        const bool ownLeftover = leftoverName;
        listFolder(entry, true);
        if (ownLeftover)
            deferred.push_back(entry);
    }

    // Queues the folder's entries: all of them, or only sub-folders and leftover-named files. The names
    // are used as they were found.
    void listFolder(const Entry& folder, bool onlyLeftovers)
    {
        RefCntPtr<IDirectoryIterator> entries = files.openDirectory(folder.target.getConstStr());
        while (entries->getNext())
        {
            const IDirectoryIterator::IFileInformation& found = entries->info();
            if (found.type == IDirectoryIterator::typeDots)
                continue;
            if (onlyLeftovers && found.type != IDirectoryIterator::typeFolder && !isEraseLeftover(found.name))
                continue;
            queue.push_back(
                Entry{PathQueueItem_t(joinPath(folder.item.path.getConstStr(), found.name), false),
                      joinPath(folder.target.getConstStr(), found.name)});
        }
    }

    void removeDeferred(const Entry& entry)
    {
        try
        {
            files.removeFolder(entry.target.getConstStr(), false);
            (*out)("Removed directory: %1\n") << entry.item.path;
        }
        catch (const FolderNotEmptyException&)
        {
            left = true;
            if (!entry.item.isTop && !isEraseLeftover(lastComponent(entry.target.getConstStr())))
                rename(entry, "Cannot remove directory now (scheduled): %1\n");
        }
        catch (const Exception& error)
        {
            // A folder that is some process's current folder: a sharing violation, not "not empty".
            (*out)("Can't remove: %1 - exception: %2\n")
                << entry.item.path << messageLine(error.getOwnMessage());
            if (exists(entry.target))
                left = true;
        }
    }

    // Moves the entry to a leftover name in its own folder (its system path cut at its last separator,
    // whatever spelling the name has there); prints success or the failure.
    void rename(const Entry& entry, const char* scheduledLine)
    {
        try
        {
            const ConstStringT<wchar_t> target = entry.target.getConstStr();
            const std::size_t keep = target.getLength() - lastComponent(target).getLength();
            const String leftover(ConstStringT<wchar_t>(target.getData(), keep) + makeEraseName(*generator));
            files.move(target, leftover.getConstStr(), false);
        }
        catch (const Exception& error)
        {
            (*out)("Can't rename: %1 - exception: %2\n")
                << entry.item.path << messageLine(error.getOwnMessage());
            return;
        }
        (*out)(scheduledLine) << entry.item.path;
    }

    EraseNameRandom_t* generator = nullptr;
    const bool leftoversOnly;
    // Set for the walk that only collects, which prints nothing.
    std::vector<String>* collected = nullptr;
    std::optional<TextPrinter<>> out;
    WindowsFileService& files;
    // The text of the top path that the system calls take.
    String topTarget;
    std::deque<Entry> queue;
    // Folders waiting for their contents to go; the last one added is removed first.
    std::vector<Entry> deferred;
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
    for (ConstStringT<wchar_t> folder = current.getConstStr(); folder.getLength() != 0;
         folder = parentPath(folder))
        if (fileIdentity(folder) == target)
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

std::vector<String> leftoversBelow(const String& folder)
{
    std::vector<String> found;
    Remover walk(found);
    walk.run(folder);
    return found;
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
