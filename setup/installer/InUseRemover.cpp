#include "setup/installer/InUseRemover.h"

#include <windows.h>

#include <deque>
#include <vector>

#include "framework/core/ErrorMessageException.h"
#include "framework/core/Exception.h"
#include "framework/core/KeyOrder.h"
#include "framework/core/SeqFileOutput.h"
#include "framework/core/TextPrinter.h"
#include "framework/platform/FileIOException.h"
#include "framework/platform/FolderNotEmptyException.h"
#include "framework/platform/IDirectoryIterator.h"
#include "framework/platform/WindowsFileService.h"
#include "setup/packages/FolderPath.h"

using namespace Corvane;

namespace TrmSetup
{

namespace
{

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Trailing separators dropped ("C:\inst\" is "C:\inst"); a root keeps its own.
String withoutTrailingSeparators(const String& path)
{
    std::size_t length = path.getLength();
    const wchar_t* text = path.getData();
    while (length > 1 && isSeparator(text[length - 1]) && text[length - 2] != L':')
        --length;
    return length == path.getLength() ? path : String(text, length);
}

// The name after the last separator (or drive colon).
ConstStringT<wchar_t> lastComponent(const String& path)
{
    const wchar_t* text = path.getData();
    std::size_t start = path.getLength();
    while (start > 0 && !isSeparator(text[start - 1]) && text[start - 1] != L':')
        --start;
    return ConstStringT<wchar_t>(text + start, path.getLength() - start);
}

// An error's own message without the line end the system's error texts carry.
String ownMessage(const Exception& error)
{
    const String text = error.getOwnMessage();
    std::size_t length = text.getLength();
    while (length > 0 && (text.getData()[length - 1] == L'\r' || text.getData()[length - 1] == L'\n' ||
                          text.getData()[length - 1] == L' '))
        --length;
    return length == text.getLength() ? text : String(text.getData(), length);
}

// A junction or symbolic link (to a folder): removed as an entry of its own, never listed.
bool isReparsePoint(const String& path)
{
    const DWORD attributes = GetFileAttributesW(path.cStr());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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
                out("Can't remove: %1 - exception: %2\n") << item.path << ownMessage(error);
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
        std::size_t nameLength;
        bool folder;
        {
            RefCntPtr<IDirectoryIterator> found = files.getFileInfo(item.path.getConstStr());
            const IDirectoryIterator::IFileInformation& info = found->info();
            nameLength = info.name.getLength();
            folder = info.type == IDirectoryIterator::typeFolder;
            leftoverName = isEraseLeftover(info.name);
        }
        if (!folder)
            removeFile(item, nameLength);
        else if (isReparsePoint(item.path))
            removeLink(item);
        else if (!leftoversOnly)
            removeFolder(item);
        else
            collectLeftovers(item);
    }

    void removeFile(const PathQueueItem_t& item, std::size_t nameLength)
    {
        try
        {
            files.remove(item.path.getConstStr());
        }
        catch (...)
        {
            left = true;
            rename(item.path, nameLength, "Cannot remove file now (scheduled): %1\n");
            return;
        }
        out("Removed file %1\n") << item.path;
    }

    // The link itself goes (its target stays untouched); in leftovers-only mode only a leftover-named one.
    void removeLink(const PathQueueItem_t& item)
    {
        if (leftoversOnly && !leftoverName)
            return;
        try
        {
            files.removeFolder(item.path.getConstStr(), false);
        }
        catch (const Exception&)
        {
            left = true;
            throw;
        }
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
            folder.getLength() > 0 && isSeparator(folder.getData()[folder.getLength() - 1]);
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
                rename(item.path, lastComponent(item.path).getLength(),
                       "Cannot remove directory now (scheduled): %1\n");
        }
        catch (const Exception& error)
        {
            out("Can't remove: %1 - exception: %2\n") << item.path << ownMessage(error);
        }
    }

    // Moves the entry to a leftover name in its own folder; prints success or the failure.
    void rename(const String& path, std::size_t nameLength, const char* scheduledLine)
    {
        try
        {
            const std::size_t keep = nameLength <= path.getLength() ? path.getLength() - nameLength : 0;
            const String target(ConstStringT<wchar_t>(path.getData(), keep) + makeEraseName(generator));
            files.move(path.getConstStr(), target.getConstStr(), false);
        }
        catch (const Exception& error)
        {
            out("Can't rename: %1 - exception: %2\n") << path << ownMessage(error);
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
};

// The path as the system resolves it ("." and ".." applied, relative to the current folder) is a root, the
// current folder or a folder that holds it: "C:\x\.." is the drive root, "x\.." the current folder.
bool namesRootOrCurrentFolder(const String& path)
{
    const String full = withoutTrailingSeparators(makeAbsoluteFolder(path));
    if (isRootFolder(full))
        return true;
    std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr) + 1);
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size())
        return false;
    const String current = withoutTrailingSeparators(String(buffer.data(), length));
    if (full.getLength() > current.getLength())
        return false;
    const ConstStringT<wchar_t> head(current.getData(), full.getLength());
    return StringNoCaseOrder::compare(head, full.getConstStr()) == 0 &&
           (full.getLength() == current.getLength() || isSeparator(current.getData()[full.getLength()]));
}

} // namespace

bool removeFilesAndFolders(EraseNameRandom_t& generator, bool leftoversOnly,
                           const RefCntPtr<ISeqFileHandle>& output, const String& path)
{
    Remover remover(generator, leftoversOnly, output);
    return remover.run(path);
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
