/*
 * Walks a folder, or the matches of one pattern, one entry at a time. The search starts in the
 * first getNext, not in the constructor; each successful step refreshes m_data and, through
 * fillInfo, m_info, which the other queries then read. Two spellings of the folder run side by
 * side: m_folder for the paths shown to the caller and m_systemFolder for calls to the system.
 */
#include "framework/platform/WindowsDirectoryIterator.h"

#include <windows.h>

#include "framework/platform/IFileIOServices.h"
#include "framework/platform/WindowsPath.h"

namespace Corvane
{

struct WindowsDirectoryIterator::FindData
{
    WIN32_FIND_DATAW data;
};

WindowsDirectoryIterator::WindowsDirectoryIterator(IFileIOServices& service, bool singleName,
                                                   ConstStringT<wchar_t> name)
    : m_data(new FindData{}), m_folder(name), m_singleName(singleName), m_service(service)
{
    m_info.folder = m_folder.getConstStr();
}

WindowsDirectoryIterator::WindowsDirectoryIterator(IFileIOServices& service, const String& folder,
                                                   const String& systemFolder)
    : m_data(new FindData{}), m_folder(folder), m_systemFolder(systemFolder), m_singleName(false),
      m_service(service)
{
    m_info.folder = m_folder.getConstStr();
}

WindowsDirectoryIterator::~WindowsDirectoryIterator() noexcept(false)
{
    close();
    // The header only declares FindData, so the delete has to stand here, where the type is
    // complete.
    delete m_data;
}

bool WindowsDirectoryIterator::getNext()
{
    // Needed beside m_find: a null m_find alone means the search has not started, and the next
    // call would begin the listing again.
    if (m_ended)
        return false;
    if (m_find != nullptr)
    {
        if (FindNextFileW(m_find, &m_data->data))
        {
            fillInfo();
            return true;
        }
        m_ended = true;
        close();
        return false;
    }
    String pattern;
    if (m_singleName)
    {
        // The name is the user's: made full as the system does it; its folder keeps the spelling given.
        pattern = systemPath(m_folder.getConstStr());
        // The pattern is built first, since this cuts the name down to its folder.
        m_folder = String(parentPath(m_folder.getConstStr()));
        m_systemFolder = String(parentPath(pattern.getConstStr()));
    }
    else
    {
        // An iterator made by openFolder already has this form and keeps it.
        if (m_systemFolder.isEmpty())
            m_systemFolder = systemPath(m_folder.getConstStr());
        pattern = joinPath(m_systemFolder.getConstStr(), L"*");
    }
    m_info.folder = m_folder.getConstStr();
    const HANDLE find = FindFirstFileW(pattern.cStr(), &m_data->data);
    if (find == INVALID_HANDLE_VALUE)
    {
        // Whatever the error, a search that cannot start ends as a listing without entries.
        m_ended = true;
        return false;
    }
    m_find = find;
    fillInfo();
    return true;
}

void WindowsDirectoryIterator::fillInfo()
{
    const WIN32_FIND_DATAW& found = m_data->data;
    m_info.name = ConstStringT<wchar_t>(found.cFileName, lstrlenW(found.cFileName));
    m_info.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    {
        m_info.type = typeFile;
    }
    else
    {
        const bool dots = lstrcmpW(found.cFileName, L".") == 0 || lstrcmpW(found.cFileName, L"..") == 0;
        m_info.type = dots ? typeDots : typeFolder;
    }
}

void WindowsDirectoryIterator::close()
{
    if (m_find != nullptr)
    {
        FindClose(m_find);
        m_find = nullptr;
    }
}

std::uint64_t WindowsDirectoryIterator::size()
{
    // Widened before the shift, because a 32-bit value cannot be shifted by 32. High 1 and low 5
    // give 4294967301.
    return (static_cast<std::uint64_t>(m_data->data.nFileSizeHigh) << 32) | m_data->data.nFileSizeLow;
}

IDirectoryIterator::Time WindowsDirectoryIterator::time()
{
    const FILETIME& at = m_data->data.ftLastAccessTime;
    const std::uint64_t ticks = (static_cast<std::uint64_t>(at.dwHighDateTime) << 32) | at.dwLowDateTime;
    const std::uint64_t ms = ticks / 10000;
    constexpr std::uint64_t msPerDay = 86400000;
    // FILETIME counts 100 ns ticks from 1601, so 10000 make a millisecond. 116444736000000000
    // ticks (the start of 1970) are 134774 whole days and give day 0, 0 ms; 36 hours later gives
    // day 1, 43200000 ms.
    return Time{static_cast<std::int32_t>(ms / msPerDay) - 134774, static_cast<std::int32_t>(ms % msPerDay)};
}

String WindowsDirectoryIterator::fullPath()
{
    // A name found without a folder stands alone (not at the root of the drive).
    return joinPath(m_folder.getConstStr(), m_info.name);
}

String WindowsDirectoryIterator::systemFullPath() const
{
    return joinPath(m_systemFolder.getConstStr(), m_info.name);
}

unsigned int WindowsDirectoryIterator::access()
{
    const String path = systemFullPath();
    // The result is a bit set, 1 for reading and 2 for writing. Both are tried together first, so
    // the single probes run only when that fails.
    if (m_service.canOpenFile(path, IFileIOServices::fileOpenReadWrite))
        return 3;
    if (m_service.canOpenFile(path, IFileIOServices::fileOpenRead))
        return 1;
    if (m_service.canOpenFile(path, IFileIOServices::fileOpenWrite))
        return 2;
    return 0;
}

RefCntPtr<IDirectoryIterator> WindowsDirectoryIterator::openFolder()
{
    // The new iterator has its own search and shares only m_service, which must outlive it.
    return RefCntPtr<IDirectoryIterator>(
        new WindowsDirectoryIterator(m_service, fullPath(), systemFullPath()));
}

} // namespace Corvane
