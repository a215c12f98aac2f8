// Folder listing through the system's find calls; owns its find handle. In single-name mode it lists the
// matches of one name or pattern. The folder given is the user's; the names found are used as found
// (joined to the folder's system form) wherever the iterator itself hands them to the system.
#pragma once

#include "framework/platform/IDirectoryIterator.h"

namespace Corvane
{

class IFileIOServices;

class WindowsDirectoryIterator : public IDirectoryIterator
{
public:
    class FileInfo : public IFileInformation
    {
    };

    WindowsDirectoryIterator(IFileIOServices& service, bool singleName, ConstStringT<wchar_t> name);
    // Lists a folder found by listing: folder as it is shown, systemFolder as the system takes it.
    WindowsDirectoryIterator(IFileIOServices& service, const String& folder, const String& systemFolder);
    ~WindowsDirectoryIterator() noexcept(false) override;

    bool getNext() override;
    void close() override;
    std::uint64_t size() override;
    const IFileInformation& info() override { return m_info; }
    Time time() override;
    unsigned int access() override;
    RefCntPtr<IDirectoryIterator> openFolder() override;
    String fullPath() override;

private:
    void fillInfo();
    // The current entry as the system takes it.
    [[nodiscard]] String systemFullPath() const;

    FileInfo m_info;
    struct FindData;
    FindData* m_data;
    void* m_find = nullptr;
    String m_folder;
    // The folder's system form; empty until the listing starts (unless given).
    String m_systemFolder;
    bool m_ended = false;
    bool m_singleName;
    IFileIOServices& m_service;
};

} // namespace Corvane
